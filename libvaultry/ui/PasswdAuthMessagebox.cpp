// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswdAuthMessagebox.h"

#include "BoxFontWatcher.h"
#include "BoxProxyOpreation.h"
#include "BundledImage.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "PasswdPrompt.h"
#include "PswLineEdit.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Width passed to BoxFontWatcher::set_buttonText for both the Confirm and Cancel texts, so the two
// buttons are fitted the same way.
const int kButtonTextWidth = 84;
const int kQuestionWidth = 552;
// The content's width inside its 32-pixel side margins.
const int kMessageWidth = 360 - 2 * 32;
const int kPasswordMaxLength = 32;
// Used only for a readable encrypted box; every other layout goes through hide_passwordRow, which
// sets kPlainSize instead.
const QSize kEncryptedSize(360, 218);
const QSize kPlainSize(380, 156);
} // namespace

// The box record is read here only to choose the layout; Confirm reads it again, so what Confirm
// does follows the box's state at that moment.
PasswdAuthMessagebox::PasswdAuthMessagebox(QWidget *parent, const QString &boxName, bool useKistSM)
    : BoxDropDialog(parent)
    , m_strBoxName(boxName)
    , m_bUseKistSM(useKistSM)
{
    Box::SBoxItem item;
    Box::CEngine *engine = Box::CEngine::getInstance();
    // Without an engine, read_box is never called and the dialog takes the unreadable layout.
    const bool readable = engine && PasswdPrompt::read_box(engine, m_strBoxName, item);
    // When the read failed, item's flag is not relied on, because initUI looks at `encrypted` only
    // after `readable`.
    initUI(readable, item.nEncrypted != 0);
    initConnections();
}

void PasswdAuthMessagebox::initUI(bool readable, bool encrypted)
{
    setWindowTitle(QString());
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    m_pFontWatcher = new BoxFontWatcher(this);

    // Only the close button stays on the title bar, and initConnections wires it to Cancel.
    m_pTitleBar = new CTitleBar(this);
    m_pTitleBar->get_menuBtn()->hide();
    m_pTitleBar->get_returnBtn()->hide();
    m_pTitleBar->get_minimizeBtn()->hide();
    m_pTitleBar->get_m_pLogoBtn()->hide();
    m_pTitleBar->set_logoLabel(QString());

    m_pIconLabel = new QLabel(this);
    m_pIconLabel->setPixmap(bundledPixmap(QStringLiteral(":/images/images/image/iconwarning-24x24.png")));
    m_pQuestionLabel = new QLabel(this);
    m_pQuestionLabel->setObjectName(QStringLiteral("questionLabel"));
    m_pQuestionLabel->setWordWrap(true);
    m_pQuestionLabel->setMinimumHeight(12);

    m_pPswLabel = new QLabel(tr("Password"), this);
    m_pPswEdit = new PswLineEdit(this);
    m_pPswEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_pPswEdit->setMaxLength(kPasswordMaxLength);
    m_pPswEdit->setFixedHeight(36);

    m_pMessageLabel = PasswdPrompt::make_messageLabel(this);
    // The buttons must exist before their texts can be fitted.
    PasswdPrompt::make_buttons(this, m_pOkBtn, m_pCancelBtn);
    fit_buttonTexts();

    auto *question = new QHBoxLayout;
    question->setSpacing(8);
    question->addWidget(m_pIconLabel, 0, Qt::AlignTop);
    question->addWidget(m_pQuestionLabel, 1);

    auto *password = new QHBoxLayout;
    password->setSpacing(8);
    password->addWidget(m_pPswLabel);
    password->addWidget(m_pPswEdit, 1);

    auto *content = new QVBoxLayout;
    // The 32-pixel side margins are the ones kMessageWidth subtracts.
    content->setContentsMargins(32, 0, 32, 24);
    content->setSpacing(8);
    content->addLayout(question);
    content->addLayout(password);
    content->addWidget(m_pMessageLabel);
    content->addStretch();
    content->addLayout(PasswdPrompt::make_buttonRow(m_pOkBtn, m_pCancelBtn));

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_pTitleBar);
    main->addLayout(content);

    // Confirm is hidden rather than disabled; click_forKey skips hidden buttons, so O, Enter and
    // Return do nothing here and only Cancel can end the dialog.
    if (!readable) {
        set_question(tr("The file safe %1 can not be read").arg(m_strBoxName));
        hide_passwordRow();
        m_pOkBtn->hide();
        m_pCancelBtn->setFocus();
        return;
    }
    set_question(tr("Delete the file safe %1 permanently?").arg(m_strBoxName));
    // A plain box gets no password row, so Confirm takes the focus; an encrypted one puts the
    // cursor in the password field.
    if (encrypted) {
        setFixedSize(kEncryptedSize);
        m_pPswEdit->setFocus();
    } else {
        hide_passwordRow();
        m_pOkBtn->setFocus();
    }
}

void PasswdAuthMessagebox::initConnections()
{
    connect(m_pOkBtn, &QPushButton::clicked, this, &PasswdAuthMessagebox::slot_okBtnClicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &PasswdAuthMessagebox::slot_Cancleclicked);
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this,
            &PasswdAuthMessagebox::slot_Cancleclicked);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this,
            &PasswdAuthMessagebox::set_lableCheckText);
    // Any edit of the password removes the previous refusal.
    connect(m_pPswEdit, &QLineEdit::textChanged, this, &PasswdAuthMessagebox::clear_message);
    connect(m_pPswEdit, &QLineEdit::returnPressed, this, [this] { setFocus(); });
}

QString PasswdAuthMessagebox::get_password() const
{
    return m_pPswEdit->text();
}

void PasswdAuthMessagebox::set_question(const QString &text)
{
    // The full text is kept so that a font change refits from it rather than from the elided text
    // on screen.
    m_labelTexts.insert(m_pQuestionLabel, text);
    m_pFontWatcher->set_lableText(m_pQuestionLabel, text, kQuestionWidth);
}

void PasswdAuthMessagebox::hide_passwordRow()
{
    m_pPswLabel->hide();
    m_pPswEdit->hide();
    // The message line goes too, so the plain layout leaves no space for a refusal.
    m_pMessageLabel->hide();
    setFixedSize(kPlainSize);
}

// Any number other than 0 leaves the dialog as it is.
int PasswdAuthMessagebox::show_Passwdmessage(QString text, int number)
{
    if (number == 0) {
        set_question(text);
        hide_passwordRow();
    }
    return 0;
}

void PasswdAuthMessagebox::fit_buttonTexts()
{
    m_pFontWatcher->set_buttonText(m_pOkBtn, tr("Confirm") + tr(" (O)"), kButtonTextWidth);
    m_pFontWatcher->set_buttonText(m_pCancelBtn, tr("Cancel") + tr(" (C)"), kButtonTextWidth);
}

void PasswdAuthMessagebox::set_lableCheckText(QString str)
{
    // Other keys from the font watcher are ignored. Only the buttons and the question are
    // refitted; the message line keeps its current fit.
    if (str != QLatin1String("systemFontSize"))
        return;
    fit_buttonTexts();
    m_pFontWatcher->set_lableText(m_pQuestionLabel, m_labelTexts.value(m_pQuestionLabel), kQuestionWidth);
}

void PasswdAuthMessagebox::show_message(const QString &text)
{
    m_pFontWatcher->set_lableText(m_pMessageLabel, text, kMessageWidth);
}

void PasswdAuthMessagebox::clear_message()
{
    PasswdPrompt::clear_message(m_pMessageLabel);
}

// On success the steps run in this order: read the record, check the password is not empty, lock
// the box if it is unlocked, tell the manager windows, then verify. Only an empty or wrong
// password keeps the dialog open.
void PasswdAuthMessagebox::slot_okBtnClicked()
{
    clear_message();
    Box::CEngine *engine = Box::CEngine::getInstance();
    // With no engine, the click does nothing and the dialog stays open.
    if (!engine)
        return;

    Box::SBoxItem item;
    if (!PasswdPrompt::read_box(engine, m_strBoxName, item)) {
        done(Refused);
        return;
    }
    // A plain box needs no password.
    if (!item.nEncrypted) {
        done(Confirmed);
        return;
    }

    const QString password = m_pPswEdit->text();
    if (password.isEmpty()) {
        show_message(tr("Password can not be empty"));
        return;
    }

    // A lock failure ends the dialog with Refused.
    if (item.nMounted) {
        if (PasswdPrompt::lock_box(engine, m_strBoxName, m_bUseKistSM) != 0) {
            show_message(tr("umount is error"));
            done(Refused);
            return;
        }
    }

    // Reached with the box already locked, so a failure here refuses with the box still locked.
    if (BoxProxyOpreation::notify_boxGui() != 0) {
        qCWarning(lcUi) << "PasswdAuthMessagebox: could not tell the manager windows about" << m_strBoxName;
        done(Refused);
        return;
    }

    if (PasswdPrompt::verify_password(engine, m_strBoxName, password, m_bUseKistSM)) {
        done(Confirmed);
        return;
    }
    // The dialog stays open with the box locked, so another password can be tried.
    show_message(tr("Wrong password"));
}

void PasswdAuthMessagebox::slot_Cancleclicked()
{
    // Closed (0) tells the caller that the user backed out, as distinct from Refused (-1).
    done(Closed);
}

void PasswdAuthMessagebox::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches Cancel through click_forKey, so it ends with Closed via slot_Cancleclicked.
    if (!PasswdPrompt::click_forKey(event, m_pOkBtn, m_pCancelBtn))
        QWidget::keyPressEvent(event);
}

void PasswdAuthMessagebox::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere on the dialog takes the focus from the password field; a left click also
    // clears the refusal, and the base class still receives the event.
    setFocus();
    if (event->button() == Qt::LeftButton)
        clear_message();
    BoxDropDialog::mousePressEvent(event);
}
