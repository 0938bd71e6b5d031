// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

class CTitleBar;
class QLabel;
class QPushButton;

// A small modal message: title bar, icon, wrapped text (284 pixels wide) and
// up to two buttons. exec() gives 1 for OK, 0 for Cancel, Escape or the title
// bar's close button. The caller sets icon, text, button texts and height.
class BoxMessageDialog : public BoxDropDialog
{
    Q_OBJECT
public:
    explicit BoxMessageDialog(QWidget *parent = nullptr);

    // An icon name from the desktop icon theme, shown at 24 x 24; a name the
    // theme lacks leaves the icon empty.
    void set_logoIcon(const QString &iconName);
    void set_labelText(const QString &text);
    void set_okButton(const QString &text);
    void set_cancelButton(const QString &text);
    void hide_okButton();
    void hide_cancelButton();
    void set_messageBoxHight(int height);

    CTitleBar *titleBar() const { return m_pTitleBar; }
    QLabel *textLabel() const { return m_pTextLabel; }
    QLabel *iconLabel() const { return m_pIconLabel; }
    QPushButton *okButton() const { return m_pOkButton; }
    QPushButton *cancelButton() const { return m_pCancelButton; }

private Q_SLOTS:
    void slot_okButtonClick();
    void slot_cancelButtonClick();

private:
    void initUI();
    void initConnections();

    CTitleBar *m_pTitleBar = nullptr;
    QLabel *m_pIconLabel = nullptr;
    QLabel *m_pTextLabel = nullptr;
    QPushButton *m_pCancelButton = nullptr;
    QPushButton *m_pOkButton = nullptr;
};
