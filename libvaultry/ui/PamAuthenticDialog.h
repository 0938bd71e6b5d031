// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"
#include "Watcher.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class BoxFontWatcher;
class CPamAuthenticThread;
class CTitleBar;
class PswLineEdit;
class QLabel;
class QLineEdit;
class QPushButton;
struct PamConversation;

// Asks the logged-in user for their own login password and checks it with
// PAM (service "dazidade"). exec() gives 1 once authenticated, -1 when the
// user closed the dialog or pressed Cancel, 0 when it was rejected by Escape.
// Only 1 is a success.
class PamAuthenticDialog : public BoxDropDialog, public Watcher
{
    Q_OBJECT

public:
    explicit PamAuthenticDialog(QWidget *parent = nullptr);
    ~PamAuthenticDialog() override;

    QString get_userName() const;
    QString get_password() const;
    // Shows `text` in the message label, elided, with the full text as tool tip.
    void set_labelText(const QString &text);

public Q_SLOTS:
    // A second start of the program brings the waiting dialog to the front.
    void slot_recv_app_message(QString msg);
    void reject() override;

private Q_SLOTS:
    void slot_closeBtnClicked();
    void slot_cancelBtnClicked();
    void slot_authorizationBtnClicked();
    void set_lableCheckText(QString str);
    void slot_textChangedStatus();
    void slot_identityAuth();
    void slot_setButtonEnable(bool status);

private:
    friend struct PamConversation;

    void initUI();
    void initConnections();
    void setHints();
    void finishExchange();
    void onExchangeDone(int retval);
    void clearMessage();

    CTitleBar *m_pTitleBar = nullptr;
    QLabel *m_pHeadLabel = nullptr;
    QLabel *m_pPromptLabel = nullptr;
    QLabel *m_pMessageLabel = nullptr;
    QLineEdit *m_pUserEdit = nullptr;
    PswLineEdit *m_pPswEdit = nullptr;
    QPushButton *m_pAuthBtn = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    QPushButton *m_pBiometricBtn = nullptr;
    BoxFontWatcher *m_pFontWatcher = nullptr;
    QMap<QLabel *, QString> m_labelTexts;
    CPamAuthenticThread *m_pThread = nullptr;
    QString m_strUserName;

    // Snapshot of the two fields, taken on the GUI thread before the worker
    // starts; the worker reads only these, never the widgets.
    QByteArray m_pamUser;
    QByteArray m_pamPassword;
    bool m_bFinished = false;
};
