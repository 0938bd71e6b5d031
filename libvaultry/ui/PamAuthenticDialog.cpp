// SPDX-License-Identifier: GPL-3.0-or-later
#include "PamAuthenticDialog.h"

#include "BoxFontWatcher.h"
#include "CPamAuthenticThread.h"
#include "CTitleBar.h"
#include "PamLibrary.h"
#include "PswLineEdit.h"
#include "VaultryLogging.h"
#include "XAtomHelper.h"

#include <KX11Extras>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>
#include <vector>

namespace {
// Service name given to pam_start; it picks the PAM configuration used for every check in this
// dialog.
const char kPamService[] = "dazidade";
// Pixel widths the font watcher elides label and button texts to.
const int kFieldWidth = 342;
const int kHeadWidth = 332;
const int kAuthBtnTextWidth = 92;

// Looks up the real uid, not the effective one, with the reentrant getpwuid_r. On failure it
// returns an empty string, which then fills the disabled user field and becomes the PAM user.
QString loginNameOfRealUser()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system gives no size hint, so 16384 bytes are used instead.
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pwd;
    struct passwd *result = nullptr;
    const int rc = getpwuid_r(getuid(), &pwd, buf.data(), buf.size(), &result);
    // rc 0 with a null result means no entry exists; ENOENT stands in for the message in that
    // case.
    if (rc != 0 || !result) {
        qCWarning(lcUi) << "PamAuthenticDialog: no password database entry for uid" << getuid()
                   << ":" << strerror(rc ? rc : ENOENT);
        return QString();
    }
    return QString::fromLocal8Bit(result->pw_name);
}

// Wipes each answer before freeing it, because the answers hold copies of the password. calloc
// left unfilled entries null, so they are skipped; count must be the number of entries allocated.
void freeResponses(pam_response *reply, int count)
{
    for (int i = 0; i < count; ++i) {
        if (reply[i].resp) {
            explicit_bzero(reply[i].resp, strlen(reply[i].resp));
            free(reply[i].resp);
        }
    }
    free(reply);
}
} // namespace

// The conversation PAM calls back during pam_authenticate, on the worker
// thread. It answers from the snapshot the dialog took before starting the
// worker and hands PAM's own messages to the GUI thread.
struct PamConversation
{
    PamAuthenticDialog *dialog = nullptr;

    // Builds one response per message, at the same index as its message. The message count must
    // lie between 1 and PAM_MAX_NUM_MSG, or nothing is allocated.
    static int converse(int num_msg, const struct pam_message **msg,
                        struct pam_response **resp, void *appdata_ptr)
    {
        auto *self = static_cast<PamConversation *>(appdata_ptr);
        if (num_msg < 1 || num_msg > PAM_MAX_NUM_MSG || !self || !resp)
            return PAM_CONV_ERR;

        // Zeroed entries let a failure partway free only the answers already filled, and they
        // leave info messages with a null response.
        auto *reply = static_cast<pam_response *>(calloc(size_t(num_msg), sizeof(pam_response)));
        if (!reply)
            return PAM_CONV_ERR;

        PamAuthenticDialog *dialog = self->dialog;
        for (int i = 0; i < num_msg; ++i) {
            switch (msg[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
                // strdup gives PAM its own malloc'd copy of the snapshot. The echo-off prompt gets
                // the password and the echo-on prompt gets the user name.
                reply[i].resp = strdup(dialog->m_pamPassword.constData());
                if (!reply[i].resp)
                    goto fail;
                break;
            case PAM_PROMPT_ECHO_ON:
                reply[i].resp = strdup(dialog->m_pamUser.constData());
                if (!reply[i].resp)
                    goto fail;
                break;
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO: {
                const QString text = QString::fromUtf8(msg[i]->msg ? msg[i]->msg : "");
                // converse runs on the worker, so the label change is posted to the GUI thread
                // with the text captured by value.
                QMetaObject::invokeMethod(dialog, [dialog, text] { dialog->set_labelText(text); },
                                          Qt::QueuedConnection);
                break;
            }
            // Any other style, a binary prompt for example, fails the whole conversation.
            default:
                goto fail;
            }
        }
        *resp = reply;
        return PAM_SUCCESS;

    fail:
        freeResponses(reply, num_msg);
        *resp = nullptr;
        return PAM_CONV_ERR;
    }
};

// The translator path follows the system locale: "zh_CN" gives
// /usr/share/locale/zh_CN/LC_MESSAGES/zuvu_zh_CN.qm. If it cannot load, it is deleted and Qt's
// texts stay untranslated.
PamAuthenticDialog::PamAuthenticDialog(QWidget *parent)
    : BoxDropDialog(parent)
{
    const QString locale = QLocale::system().name();
    auto *translator = new QTranslator(this);
    if (translator->load(QStringLiteral("/usr/share/locale/") + locale + QStringLiteral("/LC_MESSAGES/zuvu_")
                         + locale + QStringLiteral(".qm")))
        QApplication::installTranslator(translator);
    else
        delete translator;

    // Read before initUI, which puts it into the user field.
    m_strUserName = loginNameOfRealUser();
    // The worker has no parent; the destructor deletes it once it has finished.
    m_pThread = new CPamAuthenticThread();

    setHints();
    initUI();
    initConnections();
}

// finishExchange must come before delete: a running worker still holds this dialog and its
// password snapshot.
PamAuthenticDialog::~PamAuthenticDialog()
{
    // The worker points at this dialog until PAM has let go of it.
    finishExchange();
    delete m_pThread;
    explicit_bzero(m_pamPassword.data(), size_t(m_pamPassword.size()));
}

void PamAuthenticDialog::setHints()
{
    XAtomHelper::getInstance()->setStandardWindowHints(this);
}

void PamAuthenticDialog::initUI()
{
    setFixedSize(406, 292);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setWindowTitle(tr("Authentication"));

    m_pFontWatcher = new BoxFontWatcher(this);

    m_pTitleBar = new CTitleBar(this);
    m_pTitleBar->get_menuBtn()->hide();
    m_pTitleBar->get_returnBtn()->hide();
    m_pTitleBar->get_minimizeBtn()->hide();
    m_pTitleBar->get_m_pLogoBtn()->hide();

    m_pHeadLabel = new QLabel(this);
    m_pHeadLabel->setObjectName(QStringLiteral("headLabel"));
    m_pPromptLabel = new QLabel(this);
    m_pPromptLabel->setObjectName(QStringLiteral("promptLabel"));
    m_pMessageLabel = new QLabel(this);
    m_pMessageLabel->setObjectName(QStringLiteral("messageLabel"));
    for (QLabel *label : {m_pHeadLabel, m_pPromptLabel, m_pMessageLabel})
        label->setFixedSize(kFieldWidth, 32);

    // The label draws with WindowText; Text is set too so styles that use
    // it for labels show the same red.
    QPalette warn = m_pMessageLabel->palette();
    warn.setColor(QPalette::Text, Qt::red);
    warn.setColor(QPalette::WindowText, Qt::red);
    m_pMessageLabel->setPalette(warn);

    m_pUserEdit = new QLineEdit(this);
    m_pUserEdit->setObjectName(QStringLiteral("userNameEdit"));
    m_pUserEdit->setText(m_strUserName);
    // Disabled: authentication is always for the real user found above, not a name typed in.
    m_pUserEdit->setEnabled(false);
    m_pPswEdit = new PswLineEdit(this);
    m_pPswEdit->setObjectName(QStringLiteral("passwordEdit"));
    for (QWidget *field : {static_cast<QWidget *>(m_pUserEdit), static_cast<QWidget *>(m_pPswEdit)}) {
        field->setMinimumSize(kFieldWidth, 32);
        field->setFixedHeight(32);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    m_pBiometricBtn = new QPushButton(tr("Biometric authentication"), this);
    m_pCancelBtn = new QPushButton(this);
    m_pAuthBtn = new QPushButton(this);
    m_pBiometricBtn->setObjectName(QStringLiteral("biometricBtn"));
    m_pCancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_pAuthBtn->setObjectName(QStringLiteral("authenticateBtn"));
    for (QPushButton *btn : {m_pBiometricBtn, m_pCancelBtn, m_pAuthBtn})
        btn->setMinimumSize(96, 36);
    // Created and laid out but hidden; nothing in this file shows it.
    m_pBiometricBtn->hide();
    m_pCancelBtn->setAutoDefault(false);
    // As the default button, it is what Return in the password field triggers.
    m_pAuthBtn->setDefault(true);
    m_pAuthBtn->setProperty("isImportant", true);

    const QString head = tr("User authentication is required to perform this operation");
    const QString prompt = tr("Enter the user password to allow this operation");
    const QString cancel = tr("Cancel");
    const QString authenticate = tr("Authenticate");
    // The full, unelided text of each label. The font watcher may show a shortened text, so refits
    // and the empty-message test in onExchangeDone read from this map.
    m_labelTexts.insert(m_pHeadLabel, head);
    m_labelTexts.insert(m_pPromptLabel, prompt);
    m_labelTexts.insert(m_pMessageLabel, QString());

    set_fontLableSpecial(m_pHeadLabel, 50, 1.0f, 22, m_pHeadLabel->font(), head, kHeadWidth);
    m_pHeadLabel->setToolTip(head);
    m_pFontWatcher->set_lableText(m_pPromptLabel, prompt, kFieldWidth);
    m_pPromptLabel->setToolTip(prompt);
    m_pCancelBtn->setText(cancel);
    m_pCancelBtn->setToolTip(cancel);
    m_pFontWatcher->set_buttonText(m_pAuthBtn, authenticate, kAuthBtnTextWidth);
    m_pAuthBtn->setToolTip(authenticate);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(m_pBiometricBtn);
    buttons->addWidget(m_pCancelBtn);
    buttons->addWidget(m_pAuthBtn);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(32, 0, 32, 24);
    content->setSpacing(8);
    content->addWidget(m_pHeadLabel);
    content->addWidget(m_pPromptLabel);
    content->addWidget(m_pUserEdit);
    content->addWidget(m_pPswEdit);
    content->addWidget(m_pMessageLabel);
    content->addLayout(buttons);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_pTitleBar);
    main->addLayout(content);

    m_pPswEdit->setFocus();
}

void PamAuthenticDialog::initConnections()
{
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this, &PamAuthenticDialog::slot_closeBtnClicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &PamAuthenticDialog::slot_cancelBtnClicked);
    connect(m_pAuthBtn, &QPushButton::clicked, this, &PamAuthenticDialog::slot_authorizationBtnClicked);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this, &PamAuthenticDialog::set_lableCheckText);
    connect(m_pPswEdit, &QLineEdit::textChanged, this, &PamAuthenticDialog::slot_textChangedStatus);
    // Direct: the exchange runs on the worker, not queued back to this thread.
    connect(m_pThread, &CPamAuthenticThread::signal_pam, this, &PamAuthenticDialog::slot_identityAuth,
            Qt::DirectConnection);
}

QString PamAuthenticDialog::get_userName() const
{
    return m_pUserEdit->text();
}

QString PamAuthenticDialog::get_password() const
{
    return m_pPswEdit->text();
}

void PamAuthenticDialog::set_labelText(const QString &text)
{
    // The full text is stored before the elided one is shown.
    m_labelTexts[m_pMessageLabel] = text;
    m_pFontWatcher->set_lableText(m_pMessageLabel, text, kFieldWidth);
    m_pMessageLabel->setToolTip(text);
}

void PamAuthenticDialog::clearMessage()
{
    set_labelText(QString());
}

void PamAuthenticDialog::slot_recv_app_message(QString msg)
{
    Q_UNUSED(msg)
    raise();
    // Raising alone may not take focus, so the window is also forced active through X11.
    KX11Extras::forceActiveWindow(winId());
}

void PamAuthenticDialog::finishExchange()
{
    // quit() only ends the worker's event loop. wait() blocks the GUI thread until the PAM calls
    // return, and nothing happens when no worker is running.
    if (m_pThread && m_pThread->isRunning()) {
        // PAM offers no way to interrupt a module; wait until it returns.
        m_pThread->quit();
        m_pThread->wait();
    }
}

void PamAuthenticDialog::slot_closeBtnClicked()
{
    // Order matters: wait for the worker, then mark the dialog finished so a result still queued
    // is ignored, then end exec() with -1.
    finishExchange();
    m_bFinished = true;
    done(-1);
    close();
}

void PamAuthenticDialog::slot_cancelBtnClicked()
{
    // Cancel behaves exactly like the title bar's close button and also gives -1.
    slot_closeBtnClicked();
}

void PamAuthenticDialog::reject()
{
    // Escape and the window manager's close land here; the caller destroys
    // the dialog right after exec(), so the exchange must be over first.
    finishExchange();
    // Set before reject, so a result already queued by the worker cannot call done(1) afterwards.
    m_bFinished = true;
    BoxDropDialog::reject();
}

void PamAuthenticDialog::slot_authorizationBtnClicked()
{
    // Once the dialog has ended, further clicks start nothing.
    if (m_bFinished)
        return;
    // An empty password is refused here without calling PAM.
    if (get_password().isEmpty()) {
        set_labelText(tr("Password can not be empty"));
        return;
    }
    // The previous worker may still be returning from run() after it
    // reported; that takes no time.
    m_pThread->wait();

    // Disabled until onExchangeDone re-enables it after a failure, so only one exchange runs at a
    // time. Disabling the field also keeps textChanged from clearing PAM's messages.
    slot_setButtonEnable(false);
    clearMessage();
    // Snapshot taken on the GUI thread: converse answers the echo-on prompt with these bytes.
    m_pamUser = get_userName().toUtf8();
    // UTF-8, like the user name and like every password set on this
    // desktop: a Latin-1 conversion would turn each character outside it
    // into '?' and could never match a non-ASCII password.
    explicit_bzero(m_pamPassword.data(), size_t(m_pamPassword.size()));
    m_pamPassword = get_password().toUtf8();
    // Starting the worker leads, through signal_pam and its direct connection, to
    // slot_identityAuth on that thread.
    m_pThread->start(QThread::InheritPriority);
}

// Runs on the worker thread: touches no widget.
void PamAuthenticDialog::slot_identityAuth()
{
    // Lives on this stack frame; PAM uses its address only between start and end, which both
    // happen inside this call.
    PamConversation conversation;
    conversation.dialog = this;
    const struct pam_conv conv = {&PamConversation::converse, &conversation};

    const PamLibrary *pam = PamLibrary::get();
    pam_handle_t *handle = nullptr;
    // Without libpam nobody can be authenticated: a system error, which the
    // dialog reports like any failed check.
    int retval = pam ? pam->start(kPamService, nullptr, &conv, &handle) : PAM_SYSTEM_ERR;
    if (retval == PAM_SUCCESS)
        retval = pam->authenticate(handle, 0);
    if (retval == PAM_SUCCESS)
        retval = pam->acct_mgmt(handle, 0);

    std::printf("retval is %d\n", retval);
    if (retval != PAM_SUCCESS) {
        const char *why = pam ? pam->strerror(handle, retval) : "libpam is not available";
        std::printf("error:%s \n", why);
        qCWarning(lcUi) << "PamAuthenticDialog: authentication of" << m_pamUser << "through" << kPamService
                   << "failed:" << why;
    }
    // stdout may be fully buffered when it is not a terminal; the flush writes both lines out now.
    std::fflush(stdout);

    // Only start sets handle, so pam is never null here.
    if (handle)
        pam->end(handle, retval);
    // The snapshot is wiped once PAM has finished, so the password lives only for one exchange;
    // the next click takes a fresh copy.
    explicit_bzero(m_pamPassword.data(), size_t(m_pamPassword.size()));

    // Posted to the GUI thread. PAM's own messages were posted earlier from the same thread, so
    // they are shown before this runs.
    QMetaObject::invokeMethod(this, [this, retval] { onExchangeDone(retval); }, Qt::QueuedConnection);
}

void PamAuthenticDialog::onExchangeDone(int retval)
{
    // The user closed or cancelled while PAM was working, so the result is dropped.
    if (m_bFinished)
        return;
    if (retval == PAM_SUCCESS) {
        m_bFinished = true;
        // 1 is the only success result of exec().
        done(1);
        return;
    }
    // PAM modules may switch the process's text domain for their messages.
    setlocale(LC_ALL, "");
    bindtextdomain("safedesk", "/usr/share/locale/");
    bind_textdomain_codeset("safedesk", "UTF-8");
    textdomain("safedesk");

    // The generic text is shown only when PAM sent no message of its own, since the label was
    // cleared when the attempt started.
    if (m_labelTexts.value(m_pMessageLabel).isEmpty())
        set_labelText(tr("Password authentication failed"));
    slot_setButtonEnable(true);
}

void PamAuthenticDialog::slot_setButtonEnable(bool status)
{
    m_pAuthBtn->setEnabled(status);
    m_pPswEdit->setEnabled(status);
    // On re-enable the window is reactivated and the password field gets focus for another try.
    if (status) {
        activateWindow();
        m_pPswEdit->setFocus();
    }
}

void PamAuthenticDialog::slot_textChangedStatus()
{
    clearMessage();
}

void PamAuthenticDialog::set_lableCheckText(QString str)
{
    // Only a change of the system font size triggers a refit; other notices are ignored.
    if (str != QLatin1String("systemFontSize"))
        return;
    // The stored full texts are applied again, so the elision matches the new font.
    const QString prompt = m_labelTexts.value(m_pPromptLabel);
    const QString message = m_labelTexts.value(m_pMessageLabel);
    m_pFontWatcher->set_lableText(m_pPromptLabel, prompt, kFieldWidth);
    m_pFontWatcher->set_lableText(m_pMessageLabel, message, kHeadWidth);
    m_pFontWatcher->set_buttonText(m_pAuthBtn, tr("Authenticate"), kAuthBtnTextWidth);
    m_pPromptLabel->setToolTip(prompt);
    m_pMessageLabel->setToolTip(message);
}
