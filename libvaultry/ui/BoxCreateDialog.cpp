// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxCreateDialog.h"

#include "BoxFontWatcher.h"
#include "BusyCursor.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "PasswordRules.h"
#include "PasswordStrengthMeter.h"
#include "PswLineEdit.h"
#include "VaultryLogging.h"

#include <odk/KSwitchButton>

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

#include <cstdio>

namespace {
// Widths in pixels for the fixed dialog size, the meter's message and level areas, and the elided
// button labels.
constexpr int DialogWidth = 388;
// With both password rows shown. Each row is 36 high, set by its 36-pixel field.
constexpr int FullHeight = 328;
// 328 less the 36-pixel Confirm row, which slot_passMonitorChange hides.
constexpr int NoConfirmHeight = 292;
// 328 less 80: the Password row (36), its 8-pixel spacer and the Confirm row (36), all hidden when
// encryption is off.
constexpr int PlainHeight = 248;
constexpr int MessageWidth = 322;
constexpr int LevelWidth = 157;
constexpr int ButtonTextWidth = 84;
} // namespace

BoxCreateDialog::BoxCreateDialog(QWidget *parent, bool useKistSM)
    : BoxDropDialog(parent)
    , m_bUseKistSM(useKistSM)
{
    setWindowTitle(tr("Create"));
    // Starts at FullHeight because the encrypt switch starts checked, with all password rows
    // visible.
    setFixedSize(DialogWidth, FullHeight);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // The widgets must exist before initConnections wires them.
    initUI();
    initConnections();
    // The dialog filters its own events, so a click on its background reaches eventFilter.
    installEventFilter(this);
    m_pNameEdit->setFocus();
}

BoxCreateDialog::~BoxCreateDialog()
{
    // Overwrites the held global key text with zero characters before the dialog goes.
    m_strPswTxt.fill(QLatin1Char('\0'));
}

QString BoxCreateDialog::get_PswTxt()
{
    // Empty unless slot_Okbtnclicked made a global key during this dialog's life.
    return m_strPswTxt;
}

QLabel *BoxCreateDialog::makeLabel(const QString &text, int height)
{
    auto *label = new QLabel(text, this);
    label->setFixedHeight(height);
    return label;
}

void BoxCreateDialog::initUI()
{
    m_pTitleBar = new CTitleBar(this);
    m_pTitleBar->set_backgroundColor(QColor(QStringLiteral("#EAEAEA")));
    m_pTitleBar->get_menuBtn()->hide();
    m_pTitleBar->get_returnBtn()->hide();
    m_pTitleBar->get_minimizeBtn()->hide();
    m_pTitleBar->set_logoLabel(tr("Create"));

    m_pFontWatcher = new BoxFontWatcher(this);

    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_pNameEdit->setFixedHeight(36);
    PasswordRules::limit_nameField(m_pNameEdit);

    m_pEncryptSwitch = new odk::KSwitchButton(this);
    m_pEncryptSwitch->setObjectName(QStringLiteral("encryptSwitch"));
    m_pEncryptSwitch->setFixedSize(50, 24);
    // Encrypted is the default, which matches the FullHeight set in the constructor.
    m_pEncryptSwitch->setChecked(true);

    m_pPasswordLabel = makeLabel(tr("Password"), 32);
    m_pPasswordEdit = new PswLineEdit(this);
    m_pPasswordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_pPasswordEdit->setFixedHeight(36);
    PasswordRules::limit_passwordField(m_pPasswordEdit);
    // The spacer is a member so that set_passwordRowsVisible hides it with the password rows.
    m_pPasswordSpacer = makeLabel(QString(), 8);

    m_pConfirmLabel = makeLabel(tr("Confirm "), 32);
    m_pConfirmEdit = new PswLineEdit(this);
    m_pConfirmEdit->setObjectName(QStringLiteral("confirmEdit"));
    m_pConfirmEdit->setFixedHeight(36);
    PasswordRules::limit_passwordField(m_pConfirmEdit);

    m_pMeter = new PasswordStrengthMeter(MessageWidth, LevelWidth, tr("Passwd level"), this);
    m_pMeter->setObjectName(QStringLiteral("meter"));

    m_pCancelBtn = new QPushButton(this);
    m_pCancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_pCancelBtn->setMinimumSize(96, 36);
    m_pCancelBtn->setProperty("useButtonPalette", true);
    m_pOkBtn = new QPushButton(this);
    m_pOkBtn->setObjectName(QStringLiteral("okBtn"));
    m_pOkBtn->setMinimumSize(96, 36);
    m_pOkBtn->setProperty("isImportant", true);
    // Sets the button texts at start the same way a change of the system font size does later.
    set_lableCheckText(QStringLiteral("systemFontSize"));

    auto *form = new QFormLayout;
    form->setContentsMargins(32, 0, 32, 24);
    form->setVerticalSpacing(0);
    form->setHorizontalSpacing(8);
    // Each call adds a fixed-height spacer as a new last row spanning both columns.
    const auto addSpacer = [form](int height) {
        form->setItem(form->rowCount(), QFormLayout::SpanningRole,
                      new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed));
    };
    addSpacer(16);
    form->addRow(makeLabel(tr("Name          "), 32), m_pNameEdit);
    // This gap is an empty 8-pixel label rather than a spacer item.
    form->addRow(makeLabel(QString(), 8));
    form->addRow(makeLabel(tr("Encrypt       "), 32), m_pEncryptSwitch);
    addSpacer(8);
    form->addRow(m_pPasswordLabel, m_pPasswordEdit);
    form->addRow(m_pPasswordSpacer);
    form->addRow(m_pConfirmLabel, m_pConfirmEdit);
    addSpacer(8);
    form->addRow(m_pMeter);
    addSpacer(8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(m_pCancelBtn);
    buttons->addWidget(m_pOkBtn);
    form->addRow(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pTitleBar);
    outer->addLayout(form);
}

void BoxCreateDialog::initConnections()
{
    connect(m_pOkBtn, &QPushButton::clicked, this, &BoxCreateDialog::slot_Okbtnclicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &BoxCreateDialog::slot_Cancleclicked);
    // A password edit re-runs the live check together with the name.
    connect(m_pPasswordEdit, &QLineEdit::textChanged, this,
            &BoxCreateDialog::slot_textChangedStatus);
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this,
            &BoxCreateDialog::slot_Cancleclicked);
    connect(m_pEncryptSwitch, &odk::KSwitchButton::clicked, this,
            &BoxCreateDialog::slot_checkedChanged);
    // The password field's signal shows or hides the Confirm row and sets whether a confirmation
    // is demanded.
    connect(m_pPasswordEdit, &PswLineEdit::enabled_Signal, this,
            &BoxCreateDialog::slot_passMonitorChange);
    // Both name slots are connected to the same signal and run in connection order:
    // check_nameAndPassword first, then evaluate_nameAndPassword.
    connect(m_pNameEdit, &QLineEdit::textChanged, this, &BoxCreateDialog::slot_nameTextChange);
    connect(m_pNameEdit, &QLineEdit::textChanged, this, &BoxCreateDialog::slot_textChangedStatus);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this,
            &BoxCreateDialog::set_lableCheckText);
    connect(m_pConfirmEdit, &QLineEdit::textChanged, this,
            &BoxCreateDialog::slot_textChangedStatus);
    // Return in a field hands the focus to the dialog; the key then reaches
    // keyPressEvent and confirms.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_pNameEdit),
                             static_cast<QLineEdit *>(m_pPasswordEdit),
                             static_cast<QLineEdit *>(m_pConfirmEdit)})
        connect(field, &QLineEdit::returnPressed, this, [this] { setFocus(); });
}

void BoxCreateDialog::keyPressEvent(QKeyEvent *event)
{
    // Alt+O and Alt+C belong to the desktop's shortcuts, not to the buttons.
    if (event->modifiers() != Qt::AltModifier) {
        // Only exactly Alt is excluded, so Ctrl+O or Alt+Shift+O still press a button.
        switch (event->key()) {
        case Qt::Key_O:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_pOkBtn->click();
            break;
        case Qt::Key_C:
        case Qt::Key_Escape:
            m_pCancelBtn->click();
            break;
        default:
            break;
        }
    }
    // Past QDialog on purpose: its own Escape and default-button handling
    // would act a second time.
    QWidget::keyPressEvent(event);
}

bool BoxCreateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Taking the focus from the fields lets the next O, C or Return reach keyPressEvent. The event
    // is not consumed; the base filter still decides.
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        setFocus();
    return BoxDropDialog::eventFilter(watched, event);
}

QString BoxCreateDialog::livePassword() const
{
    // For example, with the switch off and "abc" left in the hidden field, the checks see an empty
    // password.
    return m_pEncryptSwitch->isChecked() ? m_pPasswordEdit->text() : QString();
}

void BoxCreateDialog::set_passwordRowsVisible(bool visible)
{
    m_pPasswordLabel->setVisible(visible);
    m_pPasswordEdit->setVisible(visible);
    m_pPasswordSpacer->setVisible(visible);
    m_pConfirmLabel->setVisible(visible);
    m_pConfirmEdit->setVisible(visible);
}

void BoxCreateDialog::slot_checkedChanged(bool status)
{
    // The old message is cleared in both directions before the layout changes.
    m_pMeter->clear_message();
    if (status) {
        setFixedSize(DialogWidth, FullHeight);
        // On switching back on, both fields start empty and a confirmation is demanded again,
        // because the Confirm row is shown again.
        m_pPasswordEdit->set_iconRestore();
        m_pPasswordEdit->clear();
        m_pConfirmEdit->clear();
        m_bConfirmInUse = true;
    } else {
        setFixedSize(DialogWidth, PlainHeight);
        // A plain box has no strength to show, so the meter switches to its message page.
        m_pMeter->show_messagePage();
    }
    // Hidden rows and the smaller fixed height (248 against 328) change together.
    set_passwordRowsVisible(status);
    // The password no longer counts (or is empty again): let Confirm follow
    // the name alone.
    slot_textChangedStatus();
}

void BoxCreateDialog::slot_passMonitorChange(bool status)
{
    // The flag tells check_submission whether to demand the Confirm field.
    m_bConfirmInUse = status;
    m_pConfirmLabel->setVisible(status);
    m_pConfirmEdit->setVisible(status);
    if (!status)
        m_pMeter->clear_message();
    // 328 with the Confirm row, 292 without it.
    setFixedSize(DialogWidth, status ? FullHeight : NoConfirmHeight);
}

void BoxCreateDialog::slot_textChangedStatus()
{
    // Re-checks on every edit of the name or either password field.
    m_pMeter->evaluate_nameAndPassword(m_pNameEdit->text(), livePassword(), m_pOkBtn);
}

void BoxCreateDialog::slot_nameTextChange()
{
    m_pMeter->check_nameAndPassword(m_pNameEdit->text(), livePassword(), m_pOkBtn);
}

void BoxCreateDialog::set_lableCheckText(QString str)
{
    // Other keys of the style settings are ignored.
    if (str != QLatin1String("systemFontSize"))
        return;
    // For example, "Confirm (O)" is elided at the right to 84 pixels, with the full text kept as
    // the tool tip.
    m_pFontWatcher->set_buttonText(m_pOkBtn, tr("Confirm") + tr(" (O)"), ButtonTextWidth);
    m_pFontWatcher->set_buttonText(m_pCancelBtn, tr("Cancel") + tr(" (C)"), ButtonTextWidth);
}

void BoxCreateDialog::slot_Cancleclicked()
{
    // reject() makes exec() return 0, which is eCancelled. The title bar's close button arrives
    // here too.
    reject();
}

void BoxCreateDialog::fail(const QString &text)
{
    // A failure only shows its text; the dialog stays open with the fields as typed.
    m_pMeter->show_message(text);
}

int BoxCreateDialog::create_encryptBox(const QString &name, const QString &password)
{
    Box::CEngine *engine = Box::CEngine::getInstance();
    // Uses the same back end choice as the plain box and the global key.
    return m_bUseKistSM ? engine->create_encryptBoxByKistSM(name, password)
                        : engine->create_encryptBox(name, password);
}

void BoxCreateDialog::slot_Okbtnclicked()
{
    BusyCursor busy;
    // Clears the previous attempt's message before the new checks.
    m_pMeter->show_message(QString());
    Box::CEngine *engine = Box::CEngine::getInstance();
    const QString name = m_pNameEdit->text();
    if (name.isEmpty())
        return fail(tr("Box name cannot be empty"));

    Box::SBoxItem existing;
    // A result of 0 means a box with this name already has a record, so the name is refused before
    // anything is created.
    if (engine->get_boxInfoByName(name, existing) == 0)
        return fail(tr("Box name has been exit"));

    // A plain box skips every password check, whatever the hidden fields hold.
    if (!m_pEncryptSwitch->isChecked()) {
        const int ret = m_bUseKistSM ? engine->create_normalBoxByKistSM(name)
                                     : engine->create_normalBox(name);
        if (ret != 0)
            return fail(tr("Create box is failed"));
        qCDebug(lcUi).noquote() << "created the plain box" << name;
        // Ends exec() with 2.
        return done(eCreated);
    }

    const QString password = m_pPasswordEdit->text();
    const PasswordRules::SCheckTexts texts {tr("Password cannot be empty"),
                                            tr("Password length can not be less than 6"),
                                            tr("Confirm password cannot be empty"),
                                            tr("Password is not same as verify password")};
    // A false result returns without calling fail(), leaving the dialog open.
    if (!m_pMeter->check_submission(password, m_pConfirmEdit->text(), m_bConfirmInUse, texts))
        return;

    // A key made by an earlier attempt of this same run is still unsaved:
    // it must still be offered once the box is made.
    if (m_strPswTxt.isEmpty() && engine->box_GlobalKeyExist()) {
        // This branch is taken only when this dialog holds no key text yet and the engine reports
        // that a global key exists. It makes the box only and ends with eCreated.
        if (create_encryptBox(name, password) != 0)
            return fail(tr("Create box is failed"));
        qCDebug(lcUi).noquote() << "created the encrypted box" << name;
        std::fputs("start next operation\n", stdout);
        // Flushed at once, so the line is written before the dialog closes.
        std::fflush(stdout);
        return done(eCreated);
    }

    // Reaching here with empty key text means no global key exists yet. If an earlier attempt made
    // the key but failed to create the box, the key text is still held, so no second key is made
    // and the box is tried again. That run still ends with eCreatedWithGlobalKey, so the key is
    // offered.
    if (m_strPswTxt.isEmpty()) {
        const int ret = m_bUseKistSM ? engine->create_GlobalKeyByKistSM(m_strPswTxt)
                                     : engine->create_GlobalKey(m_strPswTxt);
        if (ret != 0) {
            // A failed key leaves no partial text behind, so the next attempt tries to make the
            // key again.
            m_strPswTxt.clear();
            return fail(tr("Create globalKey failed"));
        }
    }
    if (create_encryptBox(name, password) != 0)
        return fail(tr("Create box is failed"));
    qCDebug(lcUi).noquote() << "created the encrypted box" << name << "and the global key";
    // Ends exec() with 3; get_PswTxt() then holds the new key.
    done(eCreatedWithGlobalKey);
}
