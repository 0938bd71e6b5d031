// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

#include <QMap>
#include <QString>

class BoxFontWatcher;
class CTitleBar;
class PswLineEdit;
class QLabel;
class QPushButton;

// Asks before a box is deleted; for an encrypted box also for its password,
// which Confirm checks through the engine (locking the box first when it is
// unlocked). The operation reads the password back with get_password().
//
// exec() gives Confirmed; Refused when the box cannot be read, locking it
// fails or the manager windows cannot be told of the lock; Closed for
// Cancel, Escape and the title bar's close button.
//
// A box whose record cannot be read gets a short message naming it and only
// a way to close, instead of a question that could never be confirmed.
class PasswdAuthMessagebox : public BoxDropDialog
{
    Q_OBJECT
public:
    enum Result {
        Refused = -1,
        Closed = 0,
        Confirmed = 2,
    };

    PasswdAuthMessagebox(QWidget *parent, const QString &boxName, bool useKistSM);

    QString get_password() const;

    // Number 0: show `text` as the question and drop the password row,
    // shrinking the dialog to 380 x 156. Always returns 0.
    int show_Passwdmessage(QString text, int number);

    CTitleBar *titleBar() const { return m_pTitleBar; }
    QLabel *questionLabel() const { return m_pQuestionLabel; }
    QLabel *passwordLabel() const { return m_pPswLabel; }
    PswLineEdit *passwordEdit() const { return m_pPswEdit; }
    QLabel *messageLabel() const { return m_pMessageLabel; }
    QPushButton *confirmButton() const { return m_pOkBtn; }
    QPushButton *cancelButton() const { return m_pCancelBtn; }

public Q_SLOTS:
    void slot_okBtnClicked();
    void slot_Cancleclicked();
    void set_lableCheckText(QString str);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void initUI(bool readable, bool encrypted);
    void initConnections();
    void set_question(const QString &text);
    void hide_passwordRow();
    void show_message(const QString &text);
    void clear_message();
    void fit_buttonTexts();

    QString m_strBoxName;
    bool m_bUseKistSM;

    CTitleBar *m_pTitleBar = nullptr;
    BoxFontWatcher *m_pFontWatcher = nullptr;
    QLabel *m_pIconLabel = nullptr;
    QLabel *m_pQuestionLabel = nullptr;
    QLabel *m_pPswLabel = nullptr;
    PswLineEdit *m_pPswEdit = nullptr;
    QLabel *m_pMessageLabel = nullptr;
    QPushButton *m_pOkBtn = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    // Full texts of the labels shown elided.
    QMap<QLabel *, QString> m_labelTexts;
};
