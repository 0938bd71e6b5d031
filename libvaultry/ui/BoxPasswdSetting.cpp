// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxPasswdSetting.h"

#include "BoxBackEnd.h"
#include "BoxDialogControls.h"
#include "BoxFontWatcher.h"
#include "BoxMessageDialog.h"
#include "BoxUnreadableNotice.h"
#include "BusyCursor.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "ModuleSwitchButton.h"
#include "PasswordRules.h"
#include "PasswordStrengthMeter.h"
#include "PswLineEdit.h"
#include "SecretKeyFile.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const int kMessageWidth = 338;
const int kLevelWidth = 157;
const int kButtonTextWidth = 84;
const int kLabelHeight = 32;
const int kFieldHeight = 36;
const int kMediaEntries = 8;

QLabel *spacerLabel(QWidget *parent, int height)
{
    auto *label = new QLabel(parent);
    label->setFixedHeight(height);
    return label;
}

// The home folder and the removable media mounted for the user, where a
// saved key file is usually found.
QList<QUrl> sidebarUrls(const QString &home)
{
    QList<QUrl> urls{QUrl(QStringLiteral("file://") + home)};
    const QString user = home.section(QLatin1Char('/'), -1);
    const QDir media(QStringLiteral("/media/") + user + QLatin1Char('/'));
    const QStringList entries = media.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries.mid(0, kMediaEntries)) {
        if (entry == QLatin1String("2691-6AB8"))
            continue;
        urls << QUrl(QStringLiteral("file://") + media.absoluteFilePath(entry));
    }
    return urls;
}

// Wipes a string's characters in place; the string must not be shared.
void wipe(QString &text)
{
    if (text.isEmpty())
        return;
    // The characters are overwritten before clear() drops the buffer, so the released memory holds
    // zeros rather than the key.
    std::fill(text.begin(), text.end(), QChar(0));
    text.clear();
}
} // namespace

BoxPasswdSetting::BoxPasswdSetting(QWidget *parent, QString boxName, bool useKistSM)
    : BoxDropDialog(parent)
    , m_strBoxName(std::move(boxName))
    , m_bKistSM(useKistSM)
{
    setWindowTitle(tr("Password setting"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    init_UI();
    // When the box cannot be read, init_UI returns before creating any widget, so every widget
    // pointer is still null and nothing may be connected.
    if (m_bBuilt)
        init_Connections();
}

// The password fields wipe their own texts when they are destroyed; the key
// text is this dialog's to wipe. Not on close: the owner may still read the
// dialog after exec() returns.
BoxPasswdSetting::~BoxPasswdSetting()
{
    wipe(m_strKey);
}

void BoxPasswdSetting::init_UI()
{
    Box::SBoxItem item;
    if (Box::CEngine::getInstance()->get_boxInfoByName(m_strBoxName, item) != 0) {
        qCWarning(lcUi) << "BoxPasswdSetting: box" << m_strBoxName << "cannot be read";
        BoxUnreadableNotice::build(this, m_strBoxName);
        return;
    }
    m_bBuilt = true;
    // Recorded once at open; slot_Okbtnclicked unlocks the box again after a change only when it
    // was unlocked here, whatever its state at the click.
    m_bMountedAtOpen = item.nMounted != 0;

    m_pFontWatcher = new BoxFontWatcher(this);

    m_pTitleBar = BoxDialogControls::make_titleBar(this);

    m_pModeSwitch = new ModuleSwitchButton(this);
    m_pModeSwitch->setObjectName(QStringLiteral("modeSwitch"));
    m_pModeSwitch->setMinimumSize(316, 36);
    m_pModeSwitch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pModeSwitch->setChecked(true);

    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_pNameEdit->setEnabled(false);
    // The map keeps the full name, while the field shows an elided copy; set_lineedit re-elides
    // from this text whenever the width may have changed.
    m_mapLineEditTexts.insert(m_pNameEdit, m_strBoxName);

    m_pOldPswEdit = new PswLineEdit(this);
    m_pOldPswEdit->setObjectName(QStringLiteral("oldPasswordEdit"));
    m_pKeyPage = new QWidget(this);
    m_pKeyFileEdit = new QLineEdit(m_pKeyPage);
    m_pKeyFileEdit->setObjectName(QStringLiteral("keyFileEdit"));
    m_pKeyFileEdit->setEnabled(false);
    m_pImportBtn = new QPushButton(tr("Import"), m_pKeyPage);
    m_pImportBtn->setObjectName(QStringLiteral("importBtn"));
    m_pImportBtn->setFixedSize(96, 36);
    m_pImportBtn->setAutoDefault(false);
    auto *keyRow = new QHBoxLayout(m_pKeyPage);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(10);
    keyRow->addWidget(m_pKeyFileEdit);
    keyRow->addWidget(m_pImportBtn);
    // Page 0 is the old-password field and page 1 is the key-file row; slot_modeChanged switches
    // by widget, so the order matters only for which page shows first.
    m_pProofStack = new QStackedWidget(this);
    m_pProofStack->addWidget(m_pOldPswEdit);
    m_pProofStack->addWidget(m_pKeyPage);
    m_pProofLabel = new QLabel(tr("Password"), this);

    m_pNewPswEdit = new PswLineEdit(this);
    m_pNewPswEdit->setObjectName(QStringLiteral("newPasswordEdit"));
    m_pConfirmLabel = new QLabel(tr("Confirm     "), this);
    m_pConfirmEdit = new PswLineEdit(this);
    m_pConfirmEdit->setObjectName(QStringLiteral("confirmEdit"));
    // The same length and character limits are applied to all three password fields.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_pOldPswEdit), static_cast<QLineEdit *>(m_pNewPswEdit),
                             static_cast<QLineEdit *>(m_pConfirmEdit)})
        PasswordRules::limit_passwordField(field);

    m_pMeter = new PasswordStrengthMeter(kMessageWidth, kLevelWidth, tr("Password level"), this);
    m_pMeter->setObjectName(QStringLiteral("messageArea"));

    m_pCancelBtn = new QPushButton(this);
    m_pCancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_pOkBtn = new QPushButton(this);
    m_pOkBtn->setObjectName(QStringLiteral("okBtn"));
    BoxDialogControls::setup_buttons(m_pCancelBtn, m_pOkBtn);

    auto *nameLabel = new QLabel(tr("Name"), this);
    auto *newLabel = new QLabel(tr("New Password"), this);
    for (QLabel *label : {nameLabel, m_pProofLabel, newLabel, m_pConfirmLabel})
        label->setFixedHeight(kLabelHeight);
    for (QWidget *field : {static_cast<QWidget *>(m_pNameEdit), static_cast<QWidget *>(m_pProofStack),
                           static_cast<QWidget *>(m_pKeyFileEdit), static_cast<QWidget *>(m_pOldPswEdit),
                           static_cast<QWidget *>(m_pNewPswEdit), static_cast<QWidget *>(m_pConfirmEdit)})
        field->setFixedHeight(kFieldHeight);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pCancelBtn);
    buttons->addSpacing(10);
    buttons->addWidget(m_pOkBtn);

    auto *form = new QFormLayout;
    form->setContentsMargins(32, 0, 32, 24);
    form->setVerticalSpacing(0);
    form->setHorizontalSpacing(8);
    form->addItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(m_pModeSwitch);
    form->addItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(nameLabel, m_pNameEdit);
    form->addRow(spacerLabel(this, 8));
    form->addRow(m_pProofLabel, m_pProofStack);
    form->addRow(spacerLabel(this, 8));
    form->addRow(newLabel, m_pNewPswEdit);
    form->addRow(spacerLabel(this, 8));
    form->addRow(m_pConfirmLabel, m_pConfirmEdit);
    form->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(m_pMeter);
    form->addItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_pTitleBar);
    outer->addLayout(form);

    // This height fits the confirm row; slot_passMonitorChange switches between 392 and 354 when
    // that row is hidden or shown.
    setFixedSize(402, 392);
    // Stores the prompt in the map and elides it into the key-file field; the field is disabled,
    // so it only ever shows this prompt or the chosen path.
    set_keyFileText(tr("Please import the secret key file"));
    // Runs the font handler once by hand so the meter and the two button texts are set before the
    // first font signal arrives.
    set_lableCheckText(QStringLiteral("systemFontSize"));
    set_lineedit();
    m_pOldPswEdit->setFocus();
    // The dialog watches its own events, so eventFilter re-elides the name on every event,
    // including the resize and show that give the field its real width.
    installEventFilter(this);
}

void BoxPasswdSetting::init_Connections()
{
    connect(m_pOkBtn, &QPushButton::clicked, this, &BoxPasswdSetting::slot_Okbtnclicked);
    connect(m_pImportBtn, &QPushButton::clicked, this, &BoxPasswdSetting::slot_DisplayBtnClicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &BoxPasswdSetting::slot_Cancleclicked);
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this, &BoxPasswdSetting::slot_Cancleclicked);
    connect(m_pNewPswEdit, &QLineEdit::textChanged, this, &BoxPasswdSetting::slot_textChangedStatus);
    connect(m_pOldPswEdit, &QLineEdit::textChanged, this, &BoxPasswdSetting::slot_textChangedStatus);
    connect(m_pNewPswEdit, &PswLineEdit::enabled_Signal, this, &BoxPasswdSetting::slot_passMonitorChange);
    // Both handlers act only when the signal carries "systemFontSize"; any other value is ignored.
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this, &BoxPasswdSetting::set_lableCheckText);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this, &BoxPasswdSetting::set_lineeditCheckText);
    connect(m_pModeSwitch, &ModuleSwitchButton::checkedChanged, this, &BoxPasswdSetting::slot_modeChanged);
    // Return in a field moves the focus to the dialog, whose key handling
    // then presses Confirm.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_pOldPswEdit), static_cast<QLineEdit *>(m_pNewPswEdit),
                             static_cast<QLineEdit *>(m_pConfirmEdit)})
        connect(field, &QLineEdit::returnPressed, this, [this] { setFocus(); });
}

// byPassword is true for the old-password route and false for the key-file route; the switch
// starts checked, matching m_bByPassword's initial true.
void BoxPasswdSetting::slot_modeChanged(bool byPassword)
{
    m_pMeter->clear_message();
    if (byPassword) {
        m_pProofStack->setCurrentWidget(m_pOldPswEdit);
        m_pProofLabel->setText(tr("Password"));
        m_pOldPswEdit->setFocus();
    } else {
        m_pProofStack->setCurrentWidget(m_pKeyPage);
        m_pProofLabel->setText(tr("Secret key"));
        // The key page may not have been visible before, so its field is re-elided now that it has
        // a real width.
        set_lineeditCheckText(QStringLiteral("systemFontSize"));
        m_pNewPswEdit->setFocus();
    }
    // Re-evaluates the new password so the OK button's state reflects the current fields after the
    // switch; the flag is updated only afterwards, and the evaluation does not read it.
    slot_textChangedStatus();
    m_bByPassword = byPassword;
}

void BoxPasswdSetting::set_keyFileText(const QString &text)
{
    m_mapLineEditTexts.insert(m_pKeyFileEdit, text);
    set_lineeditCheckText(QStringLiteral("systemFontSize"));
}

void BoxPasswdSetting::set_lineedit()
{
    const QString name = m_mapLineEditTexts.value(m_pNameEdit);
    // Ten pixels are kept free for the frame; e.g. at width 300 the name is elided to fit 290.
    const QString shown = BoxFontWatcher::elided(name, m_pNameEdit->width() - 10);
    if (m_pNameEdit->text() != shown)
        m_pNameEdit->setText(shown);
    if (m_pNameEdit->toolTip() != name)
        m_pNameEdit->setToolTip(name);
}

// Shares the font signal's string argument; any value other than "systemFontSize" leaves the
// key-file field unchanged.
void BoxPasswdSetting::set_lineeditCheckText(QString str)
{
    if (str != QLatin1String("systemFontSize"))
        return;
    const QString text = m_mapLineEditTexts.value(m_pKeyFileEdit);
    // Twenty pixels are kept free here, ten more than for the name field.
    m_pKeyFileEdit->setText(BoxFontWatcher::elided(text, m_pKeyFileEdit->width() - 20));
    m_pKeyFileEdit->setToolTip(text);
}

void BoxPasswdSetting::set_lableCheckText(QString str)
{
    if (str != QLatin1String("systemFontSize"))
        return;
    m_pMeter->set_lableCheckText(str);
    m_pFontWatcher->set_buttonText(m_pOkBtn, tr("Confirm") + tr(" (O)"), kButtonTextWidth);
    m_pFontWatcher->set_buttonText(m_pCancelBtn, tr("Cancel") + tr(" (C)"), kButtonTextWidth);
}

void BoxPasswdSetting::slot_textChangedStatus()
{
    // Both the old- and new-password fields trigger this, but only the new password is evaluated;
    // the meter receives the OK button so it can update it.
    m_pMeter->evaluate_password(m_pNewPswEdit->text(), m_pOkBtn);
}

// status comes from the new-password field; false hides the confirm row, and m_bConfirmInUse then
// tells the submission checks to skip the confirmation.
void BoxPasswdSetting::slot_passMonitorChange(bool status)
{
    m_pConfirmLabel->setVisible(status);
    m_pConfirmEdit->setVisible(status);
    m_bConfirmInUse = status;
    if (!status)
        m_pMeter->clear_message();
    setFixedSize(402, status ? 392 : 354);
}

void BoxPasswdSetting::show_error(const QString &text)
{
    m_pMeter->show_message(text);
}

void BoxPasswdSetting::slot_DisplayBtnClicked()
{
    // Nothing opens if the box has disappeared since the dialog was built.
    Box::SBoxItem item;
    if (Box::CEngine::getInstance()->get_boxInfoByName(m_strBoxName, item) != 0)
        return;

    QFileDialog fileDialog(this, tr("chose your file "));
    fileDialog.setNameFilters({tr("text file (*.txt)"), tr("all files (*)")});
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The labels are replaced unless LANGUAGE names zh_CN.
    if (!qEnvironmentVariable("LANGUAGE").contains(QLatin1String("zh_CN"), Qt::CaseInsensitive)) {
        fileDialog.setLabelText(QFileDialog::LookIn, tr("Look in:"));
        fileDialog.setLabelText(QFileDialog::FileName, tr("FileName(N):"));
        fileDialog.setLabelText(QFileDialog::FileType, tr("FileType:"));
        fileDialog.setLabelText(QFileDialog::Accept, tr("Open"));
        fileDialog.setLabelText(QFileDialog::Reject, tr("Cancel"));
    }
    const QString home = QDir::homePath();
    fileDialog.setDirectory(home);
    // The sidebar lists the home folder and up to kMediaEntries entries under /media/<user>/,
    // taken in name order.
    fileDialog.setSidebarUrls(sidebarUrls(home));
    // The watcher is a child of the file dialog, so it and the lambda that captures the dialog by
    // reference end when the dialog goes out of scope.
    auto *mediaWatcher = new QFileSystemWatcher(&fileDialog);
    const QString media = QStringLiteral("/media/") + home.section(QLatin1Char('/'), -1) + QLatin1Char('/');
    // Only an existing media folder is watched; a mount or an unmount inside it rebuilds the
    // sidebar while the file dialog is open.
    if (QFileInfo(media).isDir())
        mediaWatcher->addPath(media);
    connect(mediaWatcher, &QFileSystemWatcher::directoryChanged, &fileDialog,
            [&fileDialog, home] { fileDialog.setSidebarUrls(sidebarUrls(home)); });
    fileDialog.setOption(QFileDialog::ReadOnly);
    fileDialog.exec();

    const QStringList selected = fileDialog.selectedFiles();
    // Anything other than exactly one path leaves the earlier key path and field text as they
    // were.
    if (selected.size() != 1)
        return;
    m_strKeyPath.clear();
    // An empty selection clears the path and brings back the import prompt, so Confirm then
    // refuses with the empty-path message.
    if (selected.first().isEmpty()) {
        set_keyFileText(tr("Please import the secret key file"));
        return;
    }
    m_strKeyPath = selected.first();
    set_keyFileText(m_strKeyPath);
}

void BoxPasswdSetting::slot_Okbtnclicked()
{
    Box::SBoxItem item;
    if (Box::CEngine::getInstance()->get_boxInfoByName(m_strBoxName, item) != 0)
        return;
    m_pMeter->show_messagePage();

    // This back end serves the password route and the final unlock; the key-file route builds its
    // own inside change_PasswdByPsw.
    BoxBackEnd backEnd(m_bKistSM);
    const QString newPassword = m_pNewPswEdit->text();
    if (!m_bByPassword) {
        // The key-file route does its own checks and the change itself; a nonzero result means the
        // error has already been shown.
        if (change_PasswdByPsw(item.nMounted) != 0)
            return;
    } else {
        const QString oldPassword = m_pOldPswEdit->text();
        // Checked before prepare_forChange, so an empty field never locks an unlocked box.
        if (oldPassword.isEmpty()) {
            show_error(tr("Password can not be empty"));
            return;
        }
        // prepare_forChange gets whether the box is unlocked now; eNotifyFailed returns here
        // without a message of this dialog's own.
        switch (backEnd.prepare_forChange(m_strBoxName, item.nMounted != 0)) {
        case BoxBackEnd::eLockFailed:
            show_error(tr("Box umount failed"));
            return;
        case BoxBackEnd::eNotifyFailed:
            return;
        case BoxBackEnd::ePrepared:
            break;
        }
        // The old password is verified only after the box is locked; from here on, any refusal
        // leaves the box locked.
        if (!backEnd.verify(m_strBoxName, oldPassword)) {
            show_error(tr("Password is error"));
            return;
        }
        PasswordRules::SCheckTexts texts;
        texts.strEmpty = tr("New password can not be empty");
        texts.strTooShort = tr("New password length cannot less than 6");
        texts.strConfirmEmpty = tr("Verify password length cannot be empty");
        texts.strConfirmDiffers = tr("Verify password is not same as new password");
        // Only emptiness is reported at this point; the length and confirmation checks run in
        // check_submission with the same texts.
        const PasswordRules::ECheck emptyCheck = newPassword.isEmpty() ? PasswordRules::eCheckPasswordEmpty
                                                                       : PasswordRules::eCheckPassed;
        if (!m_pMeter->report_check(emptyCheck, texts))
            return;
        // The old password is known on this route, so it is compared directly; the key-file route
        // has to ask the back end instead.
        if (newPassword == oldPassword) {
            show_error(tr("New password cannot be same as old password"));
            return;
        }
        if (!m_pMeter->check_submission(newPassword, m_pConfirmEdit->text(), m_bConfirmInUse, texts))
            return;
        if (backEnd.change_passwd(m_strBoxName, oldPassword, newPassword) != 0) {
            show_error(tr("Password setting is failed"));
            return;
        }
    }

    // The change already stands when this unlock fails; the dialog stays open and shows the mount
    // error.
    if (m_bMountedAtOpen && backEnd.unlock(m_strBoxName, newPassword) != 0) {
        show_error(tr("Mount is failed"));
        return;
    }
    // The success message is modal, so done() runs only after the user dismisses it.
    change_PswSuccess();
    done(eChanged);
}

// Returns -1 on any refusal; otherwise it returns the back end's result, with 0 meaning the
// password was changed.
int BoxPasswdSetting::change_PasswdByPsw(int mounted)
{
    // Checked before locking, so a missing path never locks the box.
    if (m_strKeyPath.isEmpty()) {
        show_error(tr("The secret key file path can not be empty"));
        return -1;
    }
    BoxBackEnd backEnd(m_bKistSM);
    switch (backEnd.prepare_forChange(m_strBoxName, mounted != 0)) {
    case BoxBackEnd::eLockFailed:
        show_error(tr("Box umount failed"));
        return -1;
    case BoxBackEnd::eNotifyFailed:
        return -1;
    case BoxBackEnd::ePrepared:
        break;
    }

    // Confirm can be pressed more than once, so the previous key is wiped before a new one is read
    // into the same string.
    wipe(m_strKey);
    switch (SecretKeyFile::read(m_strKeyPath, m_strKey)) {
    case SecretKeyFile::eMissing:
        show_error(tr("The secret key file is not exit"));
        return -1;
    case SecretKeyFile::eUnreadable:
        show_error(tr("The secret key file is unreadable"));
        return -1;
    // An open failure returns without a message of this dialog's own.
    case SecretKeyFile::eOpenFailed:
        return -1;
    case SecretKeyFile::eNotKey:
        show_error(tr("The secret key file is wrong"));
        return -1;
    case SecretKeyFile::eRead:
        break;
    }
    // The busy cursor lives only inside the lambda, so it covers the engine's key check and
    // nothing after it.
    const bool keyRight = [this] {
        BusyCursor busy;
        return Box::CEngine::getInstance()->verify_GlobalKey(m_strKey);
    }();
    if (!keyRight) {
        show_error(tr("The secret key file is wrong"));
        return -1;
    }

    const QString newPassword = m_pNewPswEdit->text();
    PasswordRules::SCheckTexts texts;
    texts.strEmpty = tr("New password cannot be empty");
    texts.strTooShort = tr("New password length cannot less than 6");
    texts.strConfirmEmpty = tr("Verify password length cannot be empty");
    texts.strConfirmDiffers = tr("Verify password is not same as new password");
    // Unlike the password route, the full password check runs here, which covers both the empty
    // and the too-short cases.
    if (!m_pMeter->report_check(PasswordRules::check_password(newPassword), texts))
        return -1;
    // The old password is unknown on this route, so a new password that already opens the box
    // counts as the same as the old one.
    if (backEnd.verify(m_strBoxName, newPassword)) {
        show_error(tr("New password cannot be same as old password"));
        return -1;
    }
    // The confirmation is checked last; when the confirm row is hidden, m_bConfirmInUse makes the
    // check skip it.
    if (!m_pMeter->report_check(
            PasswordRules::check_confirmation(newPassword, m_pConfirmEdit->text(), m_bConfirmInUse), texts))
        return -1;
    const int ret = backEnd.change_passwdByKey(m_strBoxName, m_strKey, newPassword);
    if (ret != 0)
        show_error(tr("Set password by secret key file failed"));
    return ret;
}

void BoxPasswdSetting::change_PswSuccess()
{
    // Held here, not leaked: one message per successful change.
    BoxMessageDialog message(nullptr);
    message.set_okButton(tr("Ok"));
    message.hide_cancelButton();
    message.set_logoIcon(QStringLiteral("tevu-dialog-success"));
    message.set_labelText(tr("Password setting is successful!"));
    message.set_messageBoxHight(156);
    // Centres the message on the dialog; e.g. geometry (100,100) 402x392 has centre (300,295), and
    // with height 156 the message's top lands at 295-78 = 217.
    const QRect g = geometry();
    message.move(g.center() - QPoint(message.width() / 2, message.height() / 2));
    message.exec();
}

void BoxPasswdSetting::slot_Cancleclicked()
{
    // The result code is set before close(), so the caller receives eCancelled.
    done(eCancelled);
    close();
}

void BoxPasswdSetting::keyPressEvent(QKeyEvent *event)
{
    // An unbuilt dialog shows only the notice; QDialog's handling lets Escape reject it, which
    // gives 0, the same as eCancelled.
    if (!m_bBuilt) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Shortcut keys are mapped to the two buttons; the event then goes to QWidget rather than
    // QDialog, so QDialog's own Return and Escape handling does not run as well.
    BoxDialogControls::press_shortcut(event, m_pCancelBtn, m_pOkBtn);
    QWidget::keyPressEvent(event);
}

bool BoxPasswdSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        set_lineedit();
        // A click on the dialog's background takes the focus, so Return then reaches keyPressEvent
        // instead of a field.
        if (event->type() == QEvent::MouseButtonPress)
            setFocus();
    }
    return QDialog::eventFilter(watched, event);
}
