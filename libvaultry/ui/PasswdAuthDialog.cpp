// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswdAuthDialog.h"

#include "BoxFontWatcher.h"
#include "BoxProxyOpreation.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "PasswdPrompt.h"
#include "PswLineEdit.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Pixel width both button texts are elided to.
const int kButtonTextWidth = 84;
// The form's width inside its 32-pixel side margins.
const int kMessageWidth = 380 - 2 * 32;
// setMaxLength drops any characters typed or pasted beyond 32.
const int kPasswordMaxLength = 32;
} // namespace

// mode 0 titles the dialog "Open" and any other value "Rename". useKistSM is only passed on to
// PasswdPrompt when locking and verifying.
PasswdAuthDialog::PasswdAuthDialog(QWidget *parent, const QString &boxName, int mode, bool useKistSM)
    : BoxDropDialog(parent)
    , m_strBoxName(boxName)
    , m_nMode(mode)
    , m_bUseKistSM(useKistSM)
{
    initUI();
    initConnections();
    // The dialog filters its own events so that set_lineedit runs on every one of them, keeping
    // the elided name matched to the field's width. The destructor removes the filter.
    installEventFilter(this);
}

PasswdAuthDialog::~PasswdAuthDialog()
{
    removeEventFilter(this);
}

void PasswdAuthDialog::initUI()
{
    setFixedSize(380, 252);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    const QString title = m_nMode == 0 ? tr("Open") : tr("Rename");
    setWindowTitle(title);

    m_pFontWatcher = new BoxFontWatcher(this);

    m_pTitleBar = new CTitleBar(this);
    m_pTitleBar->get_menuBtn()->hide();
    m_pTitleBar->get_returnBtn()->hide();
    m_pTitleBar->get_minimizeBtn()->hide();
    m_pTitleBar->set_logoLabel(title);

    m_pNameLabel = new QLabel(tr("Name"), this);
    m_pPswLabel = new QLabel(tr("Password"), this);
    for (QLabel *label : {m_pNameLabel, m_pPswLabel})
        label->setFixedHeight(32);

    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setObjectName(QStringLiteral("nameEdit"));
    // Shown only and never edited; its full text is kept in m_lineEditTexts, and the field holds
    // an elided copy.
    m_pNameEdit->setEnabled(false);
    m_pNameEdit->setFixedHeight(36);
    m_lineEditTexts.insert(m_pNameEdit, m_strBoxName);

    m_pPswEdit = new PswLineEdit(this);
    m_pPswEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_pPswEdit->setMaxLength(kPasswordMaxLength);
    m_pPswEdit->setFixedHeight(36);

    m_pMessageLabel = PasswdPrompt::make_messageLabel(this);
    PasswdPrompt::make_buttons(this, m_pOkBtn, m_pCancelBtn);
    // Runs after make_buttons has created both buttons, which the font watcher needs to exist.
    fit_buttonTexts();

    auto *form = new QFormLayout;
    form->setContentsMargins(32, 16, 32, 24);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(0);
    form->addRow(m_pNameLabel, m_pNameEdit);
    form->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(m_pPswLabel, m_pPswEdit);
    // Expanding spacers take up the height the fixed 252-pixel window leaves, around the message
    // row.
    form->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
    form->addRow(m_pMessageLabel);
    form->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
    form->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
    form->addRow(PasswdPrompt::make_buttonRow(m_pOkBtn, m_pCancelBtn));

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_pTitleBar);
    main->addLayout(form);

    // The field's width may not be final here; the event filter applies the elision again as
    // events arrive.
    set_lineedit();
    m_pPswEdit->setFocus();
}

void PasswdAuthDialog::initConnections()
{
    connect(m_pOkBtn, &QPushButton::clicked, this, &PasswdAuthDialog::slot_Okbtnclicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &PasswdAuthDialog::slot_Cancleclicked);
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this, &PasswdAuthDialog::slot_Cancleclicked);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this, &PasswdAuthDialog::set_buttonCheckText);
    connect(m_pPswEdit, &QLineEdit::textChanged, this, &PasswdAuthDialog::clear_message);
    // Return in the field confirms through the dialog's own key handling.
    connect(m_pPswEdit, &QLineEdit::returnPressed, this, [this] { setFocus(); });
}

QString PasswdAuthDialog::get_strPasswd() const
{
    return m_pPswEdit->text();
}

void PasswdAuthDialog::fit_buttonTexts()
{
    m_pFontWatcher->set_buttonText(m_pOkBtn, tr("Confirm") + tr(" (O)"), kButtonTextWidth);
    m_pFontWatcher->set_buttonText(m_pCancelBtn, tr("Cancel") + tr(" (C)"), kButtonTextWidth);
}

void PasswdAuthDialog::set_buttonCheckText(QString str)
{
    if (str == QLatin1String("systemFontSize"))
        fit_buttonTexts();
}

void PasswdAuthDialog::set_lineedit()
{
    if (!m_pNameEdit)
        return;
    const QString full = m_lineEditTexts.value(m_pNameEdit);
    // Ten pixels are kept as a margin: a field 200 px wide elides the name to 190 px.
    const QString shown = QFontMetrics(m_pNameEdit->font())
                              .elidedText(full, Qt::ElideRight, m_pNameEdit->width() - 10);
    // Called on every event: touch the field only when something changed.
    if (m_pNameEdit->text() != shown)
        m_pNameEdit->setText(shown);
    if (m_pNameEdit->toolTip() != full)
        m_pNameEdit->setToolTip(full);
}

void PasswdAuthDialog::show_message(const QString &text)
{
    m_pFontWatcher->set_lableText(m_pMessageLabel, text, kMessageWidth);
}

void PasswdAuthDialog::clear_message()
{
    PasswdPrompt::clear_message(m_pMessageLabel);
}

// Flow: read the box, lock it if it is encrypted and mounted, confirm at once if it is
// unencrypted, otherwise check the password.
void PasswdAuthDialog::slot_Okbtnclicked()
{
    clear_message();
    Box::CEngine *engine = Box::CEngine::getInstance();
    // Without an engine the dialog stays open and shows nothing.
    if (!engine)
        return;

    Box::SBoxItem item;
    // A box that cannot be read ends the dialog with Refused.
    if (!PasswdPrompt::read_box(engine, m_strBoxName, item)) {
        done(Refused);
        return;
    }

    if (item.nEncrypted && item.nMounted) {
        // The lock happens before the password is checked; a failed lock ends the dialog with
        // Refused.
        if (PasswdPrompt::lock_box(engine, m_strBoxName, m_bUseKistSM) != 0) {
            show_message(tr("umount is error"));
            done(Refused);
            return;
        }
        // The box stays locked even if the user gives up now; manager
        // windows must not keep showing it unlocked.
        if (BoxProxyOpreation::notify_boxGui() != 0)
            qCWarning(lcUi) << "PasswdAuthDialog: could not tell the manager windows that"
                       << m_strBoxName << "was locked";
    }

    // An unencrypted box is confirmed without looking at the password.
    if (!item.nEncrypted) {
        done(Confirmed);
        return;
    }

    const QString password = m_pPswEdit->text();
    // The dialog stays open so the user can enter a password.
    if (password.isEmpty()) {
        show_message(tr("Password can not be empty"));
        return;
    }
    // On a wrong password the dialog stays open for another try, and a box locked above stays
    // locked.
    if (PasswdPrompt::verify_password(engine, m_strBoxName, password, m_bUseKistSM)) {
        done(Confirmed);
        return;
    }
    show_message(tr("Password is error"));
}

void PasswdAuthDialog::slot_Cancleclicked()
{
    // Both Cancel and the title bar's close button end the dialog with Refused.
    done(Refused);
}

bool PasswdAuthDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        // Runs for every event the dialog receives, paint events included; set_lineedit changes
        // the field only when the text or tool tip differs.
        set_lineedit();
        // A click on the dialog's background takes focus away from the password field.
        if (event->type() == QEvent::MouseButtonPress)
            setFocus();
    }
    // Events are passed on unchanged and never consumed here.
    return BoxDropDialog::eventFilter(watched, event);
}

void PasswdAuthDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys that click_forKey does not take go to QWidget's handler, so BoxDropDialog's own key
    // handling is skipped.
    if (!PasswdPrompt::click_forKey(event, m_pOkBtn, m_pCancelBtn))
        QWidget::keyPressEvent(event);
}
