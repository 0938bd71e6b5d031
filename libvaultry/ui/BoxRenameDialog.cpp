// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxRenameDialog.h"

#include "BoxBackEnd.h"
#include "BoxDialogControls.h"
#include "BoxFontWatcher.h"
#include "BoxProxyOpreation.h"
#include "BoxUnreadableNotice.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "PasswordRules.h"
#include "PasswordStrengthMeter.h"
#include "PswLineEdit.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
const int kMessageWidth = 310;
const int kButtonTextWidth = 84;
} // namespace

BoxRenameDialog::BoxRenameDialog(QWidget *parent, const QString &boxName, bool useKistSM)
    : BoxDropDialog(parent)
    , m_strBoxName(boxName)
    , m_bKistSM(useKistSM)
{
    setWindowTitle(tr("Rename"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    init_UI();
    // An unreadable box leaves every widget pointer null, so connections are made only for a built
    // dialog.
    if (m_bBuilt)
        initConnections();
}

// The password field wipes its own text when it is destroyed.
BoxRenameDialog::~BoxRenameDialog() = default;

void BoxRenameDialog::init_UI()
{
    Box::SBoxItem item;
    if (Box::CEngine::getInstance()->get_boxInfoByName(m_strBoxName, item) != 0) {
        qCWarning(lcUi) << "BoxRenameDialog: box" << m_strBoxName << "cannot be read";
        BoxUnreadableNotice::build(this, m_strBoxName);
        return;
    }
    m_bBuilt = true;
    // Used after the rename to unlock the box again under its new name, only if it was unlocked
    // when the dialog opened.
    m_bMountedAtOpen = item.nMounted != 0;
    // Only an encrypted box needs the password row; for a plain box it is hidden and the dialog is
    // made shorter.
    const bool encrypted = item.nEncrypted != 0;

    m_pFontWatcher = new BoxFontWatcher(this);

    m_pTitleBar = BoxDialogControls::make_titleBar(this);

    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_pNameEdit->setEnabled(false);
    m_mapLineEditTexts.insert(m_pNameEdit, m_strBoxName);

    m_pNewNameEdit = new QLineEdit(this);
    m_pNewNameEdit->setObjectName(QStringLiteral("newNameEdit"));
    // The new name gets the name limits, not the password limits.
    PasswordRules::limit_nameField(m_pNewNameEdit);

    m_pPasswordLabel = new QLabel(tr("Password"), this);
    m_pPasswordEdit = new PswLineEdit(this);
    m_pPasswordEdit->setObjectName(QStringLiteral("passwordEdit"));

    m_pMeter = new PasswordStrengthMeter(kMessageWidth, this);
    m_pMeter->setObjectName(QStringLiteral("messageArea"));

    m_pCancelBtn = new QPushButton(this);
    m_pCancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_pOkBtn = new QPushButton(this);
    m_pOkBtn->setObjectName(QStringLiteral("okBtn"));
    BoxDialogControls::setup_buttons(m_pCancelBtn, m_pOkBtn);
    // Runs the font handler once by hand so the button texts exist before the layout measures
    // them.
    set_lableCheckText(QStringLiteral("systemFontSize"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(m_pCancelBtn);
    buttons->addWidget(m_pOkBtn);

    auto *form = new QFormLayout;
    form->setContentsMargins(32, 16, 32, 24);
    form->setHorizontalSpacing(8);
    form->addRow(tr("Name"), m_pNameEdit);
    form->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(tr("New Name"), m_pNewNameEdit);
    form->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(m_pPasswordLabel, m_pPasswordEdit);
    // The two expanding spacers split the leftover height above and below the meter; they absorb
    // the 44 pixels saved when the password row is hidden.
    form->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    form->addRow(m_pMeter);
    form->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    form->addRow(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_pTitleBar);
    outer->addLayout(form);

    if (encrypted) {
        setFixedSize(374, 296);
    } else {
        m_pPasswordLabel->hide();
        m_pPasswordEdit->hide();
        setFixedSize(374, 252);
    }
    set_lineedit();
    m_pNewNameEdit->setFocus();
    installEventFilter(this);
}

void BoxRenameDialog::initConnections()
{
    connect(m_pOkBtn, &QPushButton::clicked, this, &BoxRenameDialog::slot_Okbtnclicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &BoxRenameDialog::slot_Cancleclicked);
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this, &BoxRenameDialog::slot_Cancleclicked);
    // A change in the password field also re-runs the name check, so the OK button's state always
    // follows the new name.
    connect(m_pNewNameEdit, &QLineEdit::textChanged, this, &BoxRenameDialog::slot_nameTextChange);
    connect(m_pPasswordEdit, &QLineEdit::textChanged, this, &BoxRenameDialog::slot_nameTextChange);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this, &BoxRenameDialog::set_lableCheckText);
    // Return in a field moves the focus to the dialog, whose key handling
    // then presses Confirm.
    connect(m_pNewNameEdit, &QLineEdit::returnPressed, this, [this] { setFocus(); });
    connect(m_pPasswordEdit, &QLineEdit::returnPressed, this, [this] { setFocus(); });
}

void BoxRenameDialog::set_lineedit()
{
    // Only the original-name field is stored in the map; each pass re-elides it to the field's
    // width minus 10 and updates its text and tooltip only when they differ.
    for (auto it = m_mapLineEditTexts.cbegin(); it != m_mapLineEditTexts.cend(); ++it) {
        const QString shown = BoxFontWatcher::elided(it.value(), it.key()->width() - 10);
        if (it.key()->text() != shown)
            it.key()->setText(shown);
        if (it.key()->toolTip() != it.value())
            it.key()->setToolTip(it.value());
    }
}

void BoxRenameDialog::show_error(const QString &text)
{
    m_pMeter->show_message(text);
}

void BoxRenameDialog::slot_Okbtnclicked()
{
    Box::CEngine *engine = Box::CEngine::getInstance();
    Box::SBoxItem item;
    // Gone, or already renamed by an earlier Confirm whose unlock failed.
    if (engine->get_boxInfoByName(m_strBoxName, item) != 0)
        return;

    const QString newName = m_pNewNameEdit->text();
    if (newName.isEmpty()) {
        show_error(tr("Box name cannot be empty"));
        return;
    }
    // The name comparison is exact, so a name that differs only in letter case passes this check.
    if (newName == m_strBoxName) {
        show_error(tr("The new name cannot be the same as the original name"));
        return;
    }
    Box::SBoxItem other;
    // A result of 0 means some box already has the new name, so the rename is refused before
    // anything is locked.
    if (engine->get_boxInfoByName(newName, other) == 0) {
        show_error(tr("Dazi Dade already exists"));
        return;
    }

    BoxBackEnd backEnd(m_bKistSM);
    const bool encrypted = item.nEncrypted != 0;
    const QString password = m_pPasswordEdit->text();
    // An unencrypted box skips the password, lock and verify steps entirely.
    if (encrypted) {
        // Checked before prepare_forChange, so an empty field never locks an unlocked box.
        if (password.isEmpty()) {
            show_error(tr("Password can not be empty"));
            return;
        }
        switch (backEnd.prepare_forChange(m_strBoxName, item.nMounted != 0)) {
        case BoxBackEnd::eLockFailed:
            show_error(tr("Box umount failed"));
            return;
        case BoxBackEnd::eNotifyFailed:
            return;
        case BoxBackEnd::ePrepared:
            break;
        }
        // Verified after locking; a wrong password leaves the box locked under its old name.
        if (!backEnd.verify(m_strBoxName, password)) {
            show_error(tr("Password is error"));
            return;
        }
    }

    // The password is passed even for an unencrypted box, where it is the hidden field's text.
    if (backEnd.rename(m_strBoxName, newName, encrypted, password) != 0) {
        show_error(tr("File safe rename failed"));
        return;
    }
    // The unlock uses newName, because after the rename the box is known only by that name.
    if (m_bMountedAtOpen && backEnd.unlock(newName, password) != 0) {
        // The box is renamed and locked; the operation only notifies on
        // success, so tell the manager windows here that the name changed.
        BoxProxyOpreation::notify_boxGui();
        show_error(tr("Mount is failed"));
        return;
    }
    done(eRenamed);
}

void BoxRenameDialog::slot_Cancleclicked()
{
    done(eCancelled);
    close();
}

void BoxRenameDialog::slot_nameTextChange()
{
    // Only the new name is checked; the meter receives the OK button so it can update it.
    m_pMeter->check_name(m_pNewNameEdit->text(), m_pOkBtn);
}

void BoxRenameDialog::set_lableCheckText(QString str)
{
    if (str != QLatin1String("systemFontSize"))
        return;
    m_pMeter->set_lableCheckText(str);
    m_pFontWatcher->set_buttonText(m_pOkBtn, tr("Confirm") + tr(" (O)"), kButtonTextWidth);
    m_pFontWatcher->set_buttonText(m_pCancelBtn, tr("Cancel") + tr(" (C)"), kButtonTextWidth);
}

void BoxRenameDialog::keyPressEvent(QKeyEvent *event)
{
    // An unbuilt dialog defers to QDialog, so Escape still rejects the notice with 0.
    if (!m_bBuilt) {
        QDialog::keyPressEvent(event);
        return;
    }
    BoxDialogControls::press_shortcut(event, m_pCancelBtn, m_pOkBtn);
    // Passing to QWidget rather than QDialog keeps QDialog's own Return and Escape handling from
    // running after the shortcut mapping.
    QWidget::keyPressEvent(event);
}

bool BoxRenameDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        // Any event on the dialog itself re-elides the name, so a resize or show picks up the
        // field's final width.
        set_lineedit();
        if (event->type() == QEvent::MouseButtonPress)
            setFocus();
    }
    return QDialog::eventFilter(watched, event);
}
