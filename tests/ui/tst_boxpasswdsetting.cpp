// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFixture.h"
#include "BoxMessageDialog.h"
#include "BoxPasswdSetting.h"
#include "BoxProbe.h"
#include "CTitleBar.h"
#include "ModalDriver.h"
#include "ModuleSwitchButton.h"
#include "PasswordStrengthMeter.h"
#include "PswLineEdit.h"
#include "FakeTool.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The box every test creates and cleanup removes.
const QString kBox = QStringLiteral("Notes");
const QString kNew = QStringLiteral("New-pass1");
// Long enough to pass the length rules, so a refusal with it comes from the password check itself.
const QString kWrong = QStringLiteral("Wrong-pass1");

// Each value makes keyFile produce one kind of path. The integer value also names the file.
enum KeySource { NoFile, Missing, Unreadable, WrongKey, SplitPadded, Huge, Fifo, Device };
} // namespace
Q_DECLARE_METATYPE(KeySource)
Q_DECLARE_METATYPE(BoxProbe::EState)

class TestBoxPasswdSetting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void byPassword_data();
    void byPassword();
    void bySecretKey_data();
    void bySecretKey();
    void toolGetsKeyWithoutLineBreaksOrBlanks();
    void switchingModeKeepsKeyFileAndClearsMessage();
    void successMessageIsReleased();
    void secretsNeverLogged_data();
    void secretsNeverLogged();
    void failedNotificationEndsSilently();
    void unreadableBoxShowsNoticeAndCloses();
    void cancelAndClose_data();
    void cancelAndClose();

private:
    QString keyFile(KeySource source);
    static void chooseKeyMode(BoxPasswdSetting &dialog);
    void importKeyFile(BoxPasswdSetting &dialog, const QString &path);
    static QString message(const BoxPasswdSetting &dialog);

    // Holds the kistsm wrapper and every key file for the whole test case.
    QTemporaryDir m_dir;
    QString m_wrapper;
};

void TestBoxPasswdSetting::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_wrapper = m_dir.filePath(QStringLiteral("kistsm"));
    // Exported as SAFEDESK_KISTSM, so both back ends go through the same wrapper.
    QVERIFY(BoxProbe::writeKistsmWrapper(m_wrapper));
    qputenv("SAFEDESK_KISTSM", QFile::encodeName(m_wrapper));
    // Made before any box, so that every box can be reset with it.
    QVERIFY(!BoxProbe::globalKey().isEmpty());
}

void TestBoxPasswdSetting::init()
{
    // The result is checked here, so each test starts with no watcher. Cleanup removes the box and
    // the watcher without checking.
    QVERIFY(BoxProbe::removeWatcher());
}

void TestBoxPasswdSetting::cleanup()
{
    BoxFixture::remove(kBox);
    BoxProbe::removeWatcher();
}

QString TestBoxPasswdSetting::message(const BoxPasswdSetting &dialog)
{
    // Reads the first strength meter in the dialog, where refusals appear. An empty text means
    // nothing was refused.
    return dialog.findChild<PasswordStrengthMeter *>()->messageText();
}

QString TestBoxPasswdSetting::keyFile(KeySource source)
{
    // The integer source gives each kind its own file. Any earlier file is removed first, which
    // also lets mkfifo succeed on a second run.
    const QString path = m_dir.filePath(QStringLiteral("key-%1.txt").arg(int(source)));
    QFile::remove(path);
    const QString key = BoxProbe::globalKey();
    auto write = [&](const QByteArray &content) {
        QFile f(path);
        // Returns the path only when every byte was written, else an empty string.
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() ? path : QString();
    };
    switch (source) {
    case NoFile:
        return QString();
    case Missing:
        return m_dir.filePath(QStringLiteral("no-such-key.txt"));
    case Unreadable:
        // Holds the right key but keeps only owner-write permission, so the file exists yet cannot
        // be read.
        return write(key.toUtf8()) == path && QFile::setPermissions(path, QFileDevice::WriteOwner) ? path
                                                                                                  : QString();
    case WrongKey:
        // Shaped like a key but not the global key.
        return write("0000-1111-2222-3333-4444-5555-6666-77");
    case SplitPadded: {
        // The key is split at its midpoint. For a 10-character key, half is 5, and the file holds
        // two spaces, characters 0-4, a space, a newline, two spaces, characters 5-9, two spaces
        // and two newlines.
        const int half = key.size() / 2;
        return write("  " + key.left(half).toUtf8() + " \n  " + key.mid(half).toUtf8() + "  \n\n");
    }
    case Huge:
        // The right key, buried in megabytes of blanks that would be removed.
        return write(key.toUtf8() + QByteArray(8 * 1024 * 1024, ' '));
    case Fifo:
        // No process ever writes to this FIFO. The row expects the dialog to end with the
        // wrong-key refusal rather than wait for a writer.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    case Device:
        // /dev/zero never reaches end of file. It is expected to be refused as a wrong key.
        return QStringLiteral("/dev/zero");
    }
    return QString();
}

// A click on the right half of the switch, as a user would choose it.
void TestBoxPasswdSetting::chooseKeyMode(BoxPasswdSetting &dialog)
{
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *modeSwitch = dialog.findChild<ModuleSwitchButton *>();
    // Three quarters across, halfway down. For a 120 x 40 switch the click lands at (90, 20).
    QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, QPoint(modeSwitch->width() * 3 / 4, modeSwitch->height() / 2));
    // Unchecked is key mode.
    QVERIFY(!modeSwitch->isChecked());
}

void TestBoxPasswdSetting::importKeyFile(BoxPasswdSetting &dialog, const QString &path)
{
    // The handler runs on the QFileDialog that the import button opens. seen() must count exactly
    // one.
    ModalDriver driver("QFileDialog");
    driver.setHandler([path](QWidget *w) {
        auto *fileDialog = static_cast<QFileDialog *>(w);
        // Typed, as a user would, so that no directory listing is awaited.
        fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(fileDialog)->accept();
    });
    dialog.findChild<QPushButton *>(QStringLiteral("importBtn"))->click();
    QCOMPARE(driver.seen(), 1);
}

void TestBoxPasswdSetting::byPassword_data()
{
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<QString>("boxPassword");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("shownInClear");
    QTest::addColumn<QString>("message");
    QTest::addColumn<BoxProbe::EState>("stateAfter");

    // The fixture's own password. In all but one row it is both the box password and the correct
    // current password.
    const QString right = BoxFixture::password();
    for (bool kistsm : {false, true}) {
        const QByteArray back = kistsm ? "kistsm: " : "library: ";
        // Prefixes the back end to each row name, so the two sets of rows stay distinct.
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(back + name) << kistsm; };
        // Refused before the box is touched: it stays unlocked.
        row("no current password") << right << "" << kNew << kNew << false << "Password can not be empty"
                                   << BoxProbe::eUnlocked;
        // The box is locked before the proof is checked; every later
        // refusal leaves it locked.
        row("wrong current password") << right << kWrong << kNew << kNew << false << "Password is error"
                                      << BoxProbe::eLocked;
        row("no new password") << right << right << "" << "" << false << "New password can not be empty"
                               << BoxProbe::eLocked;
        // abc12 has five characters. The sameness check comes first, so the message names the
        // sameness and not the length.
        row("new equal to a short current one, before the length check")
            << "abc12" << "abc12" << "abc12" << "abc12" << false
            << "New password cannot be same as old password" << BoxProbe::eLocked;
        row("new too short") << right << right << "abc" << "abc" << false
                             << "New password length cannot less than 6" << BoxProbe::eLocked;
        row("no confirmation") << right << right << kNew << "" << false
                               << "Verify password length cannot be empty" << BoxProbe::eLocked;
        row("confirmation differs") << right << right << kNew << "New-pass2" << false
                                    << "Verify password is not same as new password" << BoxProbe::eLocked;
        row("changed and unlocked again") << right << right << kNew << kNew << false << ""
                                          << BoxProbe::eUnlocked;
        // With the new password shown in clear, an empty confirmation is accepted.
        row("shown in clear: no confirmation needed") << right << right << kNew << "" << true << ""
                                                      << BoxProbe::eUnlocked;
    }
}

void TestBoxPasswdSetting::byPassword()
{
    QFETCH(bool, kistsm);
    QFETCH(QString, boxPassword);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(bool, shownInClear);
    QFETCH(QString, message);
    QFETCH(BoxProbe::EState, stateAfter);

    QVERIFY(BoxProbe::createEncrypted(kBox, boxPassword, true));
    QVERIFY(BoxProbe::writeNote(kBox));
    ModalDriver success("BoxMessageDialog");
    // The success message that follows a change is confirmed with its OK button and counted.
    success.setHandler([](QWidget *w) { static_cast<BoxMessageDialog *>(w)->okButton()->click(); });

    BoxPasswdSetting dialog(nullptr, kBox, kistsm);
    dialog.show();
    dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(oldPassword);
    auto *newEdit = dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"));
    newEdit->setText(newPassword);
    dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(confirmation);
    if (shownInClear) {
        newEdit->slot_psw_visiable_btn_clicked();
        // The hidden confirmation takes 392 - 354 = 38 px off the height.
        QCOMPARE(dialog.size(), QSize(402, 354));
        QVERIFY(!dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->isVisible());
    } else {
        QCOMPARE(dialog.size(), QSize(402, 392));
    }
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    QCOMPARE(TestBoxPasswdSetting::message(dialog), message);
    const bool changed = message.isEmpty();
    // A change gives eChanged and closes the dialog. Any refusal leaves it open with result 0.
    QCOMPARE(dialog.result(), changed ? int(BoxPasswdSetting::eChanged) : 0);
    QCOMPARE(dialog.isVisible(), !changed);
    QCOMPARE(success.seen(), changed ? 1 : 0);
    QCOMPARE(BoxProbe::state(kBox), stateAfter);
    // The box must accept the new password after a change, and the original one otherwise.
    QVERIFY(BoxProbe::verifies(kBox, changed ? newPassword : boxPassword));
    if (changed)
        QVERIFY(!BoxProbe::verifies(kBox, boxPassword));
    // The note written before the change is checked only where the box ends unlocked.
    if (stateAfter == BoxProbe::eUnlocked)
        QVERIFY(BoxProbe::hasNote(kBox));
}

void TestBoxPasswdSetting::bySecretKey_data()
{
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<KeySource>("source");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<BoxProbe::EState>("stateAfter");

    const QString right = BoxFixture::password();
    for (bool kistsm : {false, true}) {
        const QByteArray back = kistsm ? "kistsm: " : "library: ";
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(back + name) << kistsm; };
        // With no file, the refusal comes before the box is touched, so it stays unlocked.
        row("no file imported") << NoFile << kNew << kNew << "The secret key file path can not be empty"
                                << BoxProbe::eUnlocked;
        row("path that does not exist") << Missing << kNew << kNew << "The secret key file is not exit"
                                        << BoxProbe::eLocked;
        row("unreadable file") << Unreadable << kNew << kNew << "The secret key file is unreadable"
                               << BoxProbe::eLocked;
        row("wrong key") << WrongKey << kNew << kNew << "The secret key file is wrong" << BoxProbe::eLocked;
        // The right key padded to megabytes is still expected to be refused as wrong.
        row("right key in a file of megabytes") << Huge << kNew << kNew << "The secret key file is wrong"
                                                << BoxProbe::eLocked;
        row("FIFO with no writer") << Fifo << kNew << kNew << "The secret key file is wrong"
                                   << BoxProbe::eLocked;
        row("endless device") << Device << kNew << kNew << "The secret key file is wrong" << BoxProbe::eLocked;
        row("no new password") << SplitPadded << "" << "" << "New password cannot be empty"
                               << BoxProbe::eLocked;
        row("new too short") << SplitPadded << "abc" << "abc" << "New password length cannot less than 6"
                             << BoxProbe::eLocked;
        // Here the sameness is known only once the key has verified, so the box is already locked.
        row("new equal to current, found by verification")
            << SplitPadded << right << right << "New password cannot be same as old password"
            << BoxProbe::eLocked;
        row("confirmation differs") << SplitPadded << kNew << "New-pass2"
                                    << "Verify password is not same as new password" << BoxProbe::eLocked;
        row("key split over lines and padded") << SplitPadded << kNew << kNew << "" << BoxProbe::eUnlocked;
    }
}

void TestBoxPasswdSetting::bySecretKey()
{
    QFETCH(bool, kistsm);
    QFETCH(KeySource, source);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(BoxProbe::EState, stateAfter);

    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    QVERIFY(BoxProbe::writeNote(kBox));
    const QString path = keyFile(source);
    // Only NoFile yields an empty path. Every other source must have produced one.
    QCOMPARE(path.isEmpty(), source == NoFile);
    ModalDriver success("BoxMessageDialog");
    success.setHandler([](QWidget *w) { static_cast<BoxMessageDialog *>(w)->okButton()->click(); });

    BoxPasswdSetting dialog(nullptr, kBox, kistsm);
    dialog.show();
    chooseKeyMode(dialog);
    if (!path.isEmpty())
        importKeyFile(dialog, path);
    dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(newPassword);
    dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(confirmation);
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    QCOMPARE(TestBoxPasswdSetting::message(dialog), message);
    const bool changed = message.isEmpty();
    QCOMPARE(dialog.result(), changed ? int(BoxPasswdSetting::eChanged) : 0);
    QCOMPARE(success.seen(), changed ? 1 : 0);
    QCOMPARE(BoxProbe::state(kBox), stateAfter);
    QVERIFY(BoxProbe::verifies(kBox, changed ? newPassword : BoxFixture::password()));
    if (stateAfter == BoxProbe::eUnlocked)
        QVERIFY(BoxProbe::hasNote(kBox));
}

void TestBoxPasswdSetting::toolGetsKeyWithoutLineBreaksOrBlanks()
{
    QVERIFY(BoxFixture::createEncrypted(kBox, false));
    const QString path = keyFile(SplitPadded);
    FakeTool recorder(m_wrapper);
    // Runs the real tool with the same arguments, while the recorder keeps the arguments for the
    // check below.
    QVERIFY(recorder.script("exec '" + QFile::encodeName(BoxProbe::realKistsm()) + "' \"$@\""));
    ModalDriver success("BoxMessageDialog");
    success.setHandler([](QWidget *w) { static_cast<BoxMessageDialog *>(w)->okButton()->click(); });

    BoxPasswdSetting dialog(nullptr, kBox, true);
    dialog.show();
    chooseKeyMode(dialog);
    importKeyFile(dialog, path);
    dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(kNew);
    dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(kNew);
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    QCOMPARE(dialog.result(), int(BoxPasswdSetting::eChanged));
    // The halves, blanks and line breaks of the file must reach the tool as the single unbroken
    // global key.
    QCOMPARE(recorder.recordedArgs(), (QStringList{"--change-password", kBox, "--key", BoxProbe::globalKey(),
                                                   "--new-password", kNew}));
    QCOMPARE(BoxProbe::state(kBox), BoxProbe::eLocked);
}

void TestBoxPasswdSetting::switchingModeKeepsKeyFileAndClearsMessage()
{
    QVERIFY(BoxFixture::createEncrypted(kBox, false));
    const QString path = keyFile(WrongKey);
    BoxPasswdSetting dialog(nullptr, kBox, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *modeSwitch = dialog.findChild<ModuleSwitchButton *>();
    const QPoint right(modeSwitch->width() * 3 / 4, modeSwitch->height() / 2);
    const QPoint left(modeSwitch->width() / 4, modeSwitch->height() / 2);
    auto *keyField = dialog.findChild<QLineEdit *>(QStringLiteral("keyFileEdit"));

    QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, right);
    // The tooltip shows a prompt before import and the imported path afterwards.
    QCOMPARE(keyField->toolTip(), QStringLiteral("Please import the secret key file"));
    importKeyFile(dialog, path);
    QCOMPARE(keyField->toolTip(), path);
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
    QCOMPARE(message(dialog), QStringLiteral("The secret key file is wrong"));

    // Going back to password mode clears the earlier refusal and shows the current-password field.
    QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, left);
    QCOMPARE(message(dialog), QString());
    QVERIFY(dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->isVisible());
    QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, right);
    QVERIFY(keyField->isVisible());
    // The imported path survives the round trip between modes.
    QCOMPARE(keyField->toolTip(), path);
}

void TestBoxPasswdSetting::successMessageIsReleased()
{
    QVERIFY(BoxFixture::createEncrypted(kBox, false));
    ModalDriver success("BoxMessageDialog");
    QString text;
    success.setHandler([&](QWidget *w) {
        auto *message = static_cast<BoxMessageDialog *>(w);
        text = message->textLabel()->text();
        message->okButton()->click();
    });
    for (int run = 0; run < 2; ++run) {
        // The second run changes the password back, so both runs start from a password that
        // verifies.
        const QString from = run == 0 ? BoxFixture::password() : kNew;
        const QString to = run == 0 ? kNew : BoxFixture::password();
        BoxPasswdSetting dialog(nullptr, kBox, false);
        dialog.show();
        dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(from);
        dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(to);
        dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(to);
        dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
        QCOMPARE(dialog.result(), int(BoxPasswdSetting::eChanged));
    }
    QCOMPARE(success.seen(), 2);
    QCOMPARE(text, QStringLiteral("Password setting is successful!"));
    // Runs the pending deleteLater calls, so a success message released that way is gone before
    // the top-level widgets are scanned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->inherits("BoxMessageDialog"), "a success message outlived its dialog");
}

namespace {
// Kept at file scope because a Qt message handler is a plain function with no context argument.
QStringList g_log;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}
} // namespace

void TestBoxPasswdSetting::secretsNeverLogged_data()
{
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("library, by password") << false << false;
    QTest::newRow("library, by key") << false << true;
    QTest::newRow("kistsm, by password") << true << false;
    QTest::newRow("kistsm, by key") << true << true;
}

void TestBoxPasswdSetting::secretsNeverLogged()
{
    QFETCH(bool, kistsm);
    QFETCH(bool, byKey);

    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    const QString path = keyFile(SplitPadded);
    ModalDriver success("BoxMessageDialog");
    success.setHandler([](QWidget *w) { static_cast<BoxMessageDialog *>(w)->okButton()->click(); });

    g_log.clear();
    // Installed only around the dialog's work, and the previous handler is restored right after
    // the last click.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    BoxPasswdSetting dialog(nullptr, kBox, kistsm);
    dialog.show();
    if (byKey) {
        chooseKeyMode(dialog);
        importKeyFile(dialog, path);
        // First refused as the current password, then accepted.
        dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(BoxFixture::password());
        dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(BoxFixture::password());
        dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
    } else {
        // First a wrong password, then the right one.
        dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(kWrong);
        dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
        dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(BoxFixture::password());
    }
    dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(kNew);
    dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(kNew);
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
    qInstallMessageHandler(previous);

    QCOMPARE(dialog.result(), int(BoxPasswdSetting::eChanged));
    // A non-empty log proves the handler received messages, so the secret check below is not
    // passing on nothing.
    QVERIFY(!g_log.isEmpty());
    const QString key = BoxProbe::globalKey();
    for (const QString &line : qAsConst(g_log)) {
        // Half the key is checked as well, since the SplitPadded file holds the key in two halves.
        for (const QString &secret : {BoxFixture::password(), kNew, kWrong, key, key.left(key.size() / 2)})
            QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("logged: ") + line));
    }
}

void TestBoxPasswdSetting::failedNotificationEndsSilently()
{
    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    // With the watcher broken, the change is expected to end quietly: the dialog stays open with
    // no message, and the box stays locked under its old password.
    QVERIFY(BoxProbe::breakWatcher());
    BoxPasswdSetting dialog(nullptr, kBox, false);
    dialog.show();
    dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(BoxFixture::password());
    dialog.findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(kNew);
    dialog.findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(kNew);
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    QVERIFY(dialog.isVisible());
    QCOMPARE(message(dialog), QString());
    QCOMPARE(BoxProbe::state(kBox), BoxProbe::eLocked);
    QVERIFY(BoxProbe::verifies(kBox, BoxFixture::password()));
}

void TestBoxPasswdSetting::unreadableBoxShowsNoticeAndCloses()
{
    // A name with quotes and command substitution, for which no box exists, must reach the tooltip
    // as plain text.
    const QString missing = QStringLiteral("Gone 'quoted' $(id)");
    BoxPasswdSetting dialog(nullptr, missing, false);
    // The notice takes the place of the form, so not one line edit exists.
    QVERIFY(!dialog.findChild<QLineEdit *>());
    const auto *label = dialog.findChild<QLabel *>(QStringLiteral("unreadableLabel"));
    QVERIFY(label);
    QVERIFY(label->toolTip().contains(missing));
    // Clicked from the event loop that exec starts, since exec blocks.
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton *>(QStringLiteral("closeBtn"))->click(); });
    QCOMPARE(dialog.exec(), 0);
}

void TestBoxPasswdSetting::cancelAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("title bar") << "titlebar";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("C") << "c";
}

void TestBoxPasswdSetting::cancelAndClose()
{
    QFETCH(QString, how);
    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    BoxPasswdSetting dialog(nullptr, kBox, false);
    QTimer::singleShot(0, &dialog, [&] {
        // A correct current password is entered before leaving, so the test shows that cancelling
        // ignores it.
        dialog.findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(BoxFixture::password());
        if (how == QLatin1String("cancel"))
            dialog.findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
        else if (how == QLatin1String("titlebar"))
            dialog.findChild<CTitleBar *>()->get_closeBtn()->click();
        else
            QTest::keyClick(&dialog, how == QLatin1String("c") ? Qt::Key_C : Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), 0);
    // Cancelling must not lock the box that was created unlocked.
    QCOMPARE(BoxProbe::state(kBox), BoxProbe::eUnlocked);
}

QTEST_MAIN(TestBoxPasswdSetting)
#include "tst_boxpasswdsetting.moc"
