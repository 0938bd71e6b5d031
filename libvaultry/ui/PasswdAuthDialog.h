// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

#include <QMap>
#include <QString>

class BoxFontWatcher;
class CTitleBar;
class PswLineEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the password of a box before the file manager's unlock, rename
// and similar actions. Confirm checks the password through the engine
// itself, so the operation that opened the dialog only acts on a password
// known to be right and reads it back with get_strPasswd().
//
// An encrypted box that is unlocked is locked on Confirm before anything
// else, and stays locked whatever follows. A plain box is confirmed without
// a password.
//
// exec() gives Confirmed, or Refused for Cancel, the title bar's close
// button, Escape, an unreadable box or a failed lock.
class PasswdAuthDialog : public BoxDropDialog
{
    Q_OBJECT
public:
    enum Result {
        Refused = -1,
        Confirmed = 2,
    };

    // mode 0 titles the dialog "Open", anything else "Rename". useKistSM
    // picks the engine's kistsm back end for locking and verifying.
    PasswdAuthDialog(QWidget *parent, const QString &boxName, int mode, bool useKistSM);
    ~PasswdAuthDialog() override;

    QString get_strPasswd() const;

    CTitleBar *titleBar() const { return m_pTitleBar; }
    QLineEdit *nameEdit() const { return m_pNameEdit; }
    PswLineEdit *passwordEdit() const { return m_pPswEdit; }
    QLabel *messageLabel() const { return m_pMessageLabel; }
    QPushButton *confirmButton() const { return m_pOkBtn; }
    QPushButton *cancelButton() const { return m_pCancelBtn; }

public Q_SLOTS:
    void slot_Okbtnclicked();
    void slot_Cancleclicked();
    void set_buttonCheckText(QString str);
    // The box name elided to the name field, full name as tool tip.
    void set_lineedit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void initUI();
    void initConnections();
    void show_message(const QString &text);
    void clear_message();
    void fit_buttonTexts();

    QString m_strBoxName;
    int m_nMode;
    bool m_bUseKistSM;

    CTitleBar *m_pTitleBar = nullptr;
    BoxFontWatcher *m_pFontWatcher = nullptr;
    QLabel *m_pNameLabel = nullptr;
    QLineEdit *m_pNameEdit = nullptr;
    QLabel *m_pPswLabel = nullptr;
    PswLineEdit *m_pPswEdit = nullptr;
    QLabel *m_pMessageLabel = nullptr;
    QPushButton *m_pOkBtn = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    // Full texts of the fields shown elided.
    QMap<QLineEdit *, QString> m_lineEditTexts;
};
