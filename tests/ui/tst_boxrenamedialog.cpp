// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFixture.h"
#include "BoxProbe.h"
#include "BoxRenameDialog.h"
#include "CTitleBar.h"
#include "PasswordStrengthMeter.h"
#include "PswLineEdit.h"
#include "FakeTool.h"
#include "TestEnv.h"

#include <kistadm.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// These names are shared across rows, and cleanup removes each of them, plus the ideographic name,
// after every row, so no row inherits a box from another.
const QString kBox = QStringLiteral("Notes");
const QString kNewName = QStringLiteral("Renamed_1");
const QString kOther = QStringLiteral("Other");
const QString kWrong = QStringLiteral("Wrong-pass1");

// Plain boxes come from createPlain and the other two kinds from createEncrypted, whose bool
// leaves the box unlocked. Only an Unlocked box gets a note, which later checks use to prove its
// content survived.
enum BoxKind { Plain, Locked, Unlocked };
} // namespace
// Registering these types lets QTest::addColumn and QFETCH carry them in data tables.
Q_DECLARE_METATYPE(BoxKind)
Q_DECLARE_METATYPE(BoxProbe::EState)

class TestBoxRenameDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void confirmSteps_data();
    void confirmSteps();
    void liveNameCheck_data();
    void liveNameCheck();
    void layoutFollowsBoxKind();
    void longNameElidedWithFullToolTip();
    void keys_data();
    void keys();
    void failedNotificationStopsBeforeTheCheck();
    void failedUnlockKeepsTheRenamedBoxLocked();
    void toolGetsPasswordOnlyForEncryptedBox_data();
    void toolGetsPasswordOnlyForEncryptedBox();
    void unreadableBoxShowsNoticeAndCloses_data();
    void unreadableBoxShowsNoticeAndCloses();

private:
    static bool make(BoxKind kind, const QString &name);
    // The directory lives as long as the test object, so the wrapper path exported in
    // SAFEDESK_KISTSM stays valid for every test function.
    QTemporaryDir m_dir;
    QString m_wrapper;
};

bool TestBoxRenameDialog::make(BoxKind kind, const QString &name)
{
    if (kind == Plain)
        return BoxFixture::createPlain(name);
    // Thanks to && short-circuiting, the note is written only after createEncrypted succeeds. For
    // Locked the second operand is true at once, so a Locked box gets no note.
    return BoxFixture::createEncrypted(name, kind == Unlocked)
        && (kind == Locked || BoxProbe::writeNote(name));
}

void TestBoxRenameDialog::initTestCase()
{
    // The kistsm back end runs the real tool through a wrapper that a test
    // can make fail one option.
    QVERIFY(m_dir.isValid());
    m_wrapper = m_dir.filePath(QStringLiteral("kistsm"));
    QVERIFY(BoxProbe::writeKistsmWrapper(m_wrapper));
    // This is exported once, before any dialog is built, so every dialog made with the kistsm back
    // end finds the wrapper.
    qputenv("SAFEDESK_KISTSM", QFile::encodeName(m_wrapper));
}

void TestBoxRenameDialog::init()
{
    // The wrapper is rewritten before each test, so every test starts from what writeKistsmWrapper
    // produces, whatever a FakeTool script put there earlier.
    QVERIFY(BoxProbe::writeKistsmWrapper(m_wrapper));
    // kOther exists in every test so the "name of another box" rows have a name to clash with.
    QVERIFY(BoxFixture::createPlain(kOther));
    QVERIFY(BoxProbe::removeWatcher());
}

void TestBoxRenameDialog::cleanup()
{
    // The results of remove are ignored, since not every name exists after every test.
    for (const QString &name : {kBox, kNewName, kOther, QStringLiteral("保险箱")})
        BoxFixture::remove(name);
    BoxProbe::removeWatcher();
}

void TestBoxRenameDialog::confirmSteps_data()
{
    // The kistsm flag is passed as the dialog's third constructor argument; the row prefix shows
    // false as "library" and true as "kistsm".
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<BoxKind>("kind");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<BoxProbe::EState>("stateAfter");
    QTest::addColumn<bool>("renamed");

    const QString right = BoxFixture::password();
    // Each of the ten cases runs once per back end, giving twenty rows whose names stay unique
    // through the prefix.
    for (bool kistsm : {false, true}) {
        const QByteArray back = kistsm ? "kistsm: " : "library: ";
        // The lambda prefixes the row name and pushes kistsm as the first column, so every call
        // below starts at the kind column.
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(back + name) << kistsm; };
        // Refusals before the box is touched: an unlocked box stays unlocked.
        row("empty name") << Unlocked << "" << right << "Box name cannot be empty"
                          << BoxProbe::eUnlocked << false;
        // The name is refused here while the password is empty, so name checks come before the
        // password check and leave the box unlocked.
        row("same name, even with no password")
            << Unlocked << kBox << "" << "The new name cannot be the same as the original name"
            << BoxProbe::eUnlocked << false;
        row("name of another box") << Unlocked << kOther << right << "Dazi Dade already exists"
                                   << BoxProbe::eUnlocked << false;
        row("no password") << Unlocked << kNewName << "" << "Password can not be empty"
                           << BoxProbe::eUnlocked << false;
        // The box is locked before the password is checked, and stays so.
        row("wrong password, unlocked box") << Unlocked << kNewName << kWrong << "Password is error"
                                            << BoxProbe::eLocked << false;
        row("wrong password, locked box") << Locked << kNewName << kWrong << "Password is error"
                                          << BoxProbe::eLocked << false;
        row("unlocked box is unlocked again under its new name")
            << Unlocked << kNewName << right << "" << BoxProbe::eUnlocked << true;
        row("locked box stays locked") << Locked << kNewName << right << "" << BoxProbe::eLocked << true;
        // A plain box reads as eLocked to BoxProbe; confirmSteps checks only that state for Plain
        // rows.
        row("plain box, no password asked") << Plain << kNewName << "" << "" << BoxProbe::eLocked << true;
        // Non-Latin names pass the live name check; cleanup lists this name so the renamed box is
        // removed.
        row("ideographic name") << Plain << QStringLiteral("保险箱") << "" << "" << BoxProbe::eLocked << true;
    }
}

void TestBoxRenameDialog::confirmSteps()
{
    QFETCH(bool, kistsm);
    QFETCH(BoxKind, kind);
    QFETCH(QString, newName);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(BoxProbe::EState, stateAfter);
    QFETCH(bool, renamed);

    QVERIFY(make(kind, kBox));
    BoxRenameDialog dialog(nullptr, kBox, kistsm);
    dialog.show();
    dialog.findChild<QLineEdit *>(QStringLiteral("newNameEdit"))->setText(newName);
    dialog.findChild<PswLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
    // The test reads results right after the click, so the whole confirm path must finish inside
    // it.
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    const auto *meter = dialog.findChild<PasswordStrengthMeter *>();
    // The meter's message is where the dialog reports a refusal; an empty message means the rename
    // went through.
    QCOMPARE(meter->messageText(), message);
    // Success closes the dialog with eRenamed, while a refusal keeps it open with result 0.
    QCOMPARE(dialog.result(), message.isEmpty() ? int(BoxRenameDialog::eRenamed) : 0);
    QCOMPARE(dialog.isVisible(), !message.isEmpty());

    // This is the name the box should be under after the click: the new one only if the rename
    // happened.
    const QString nameNow = renamed ? newName : kBox;
    if (renamed)
        QCOMPARE(BoxProbe::state(kBox), BoxProbe::eMissing);
    // A plain box has no password to verify and no note, so its state is the only check.
    if (kind == Plain) {
        QCOMPARE(BoxProbe::state(nameNow), BoxProbe::eLocked);
        return;
    }
    QCOMPARE(BoxProbe::state(nameNow), stateAfter);
    // The password still opens the box under its current name, so the rename kept the key.
    QVERIFY(BoxProbe::verifies(nameNow, BoxFixture::password()));
    if (stateAfter == BoxProbe::eUnlocked && kind == Unlocked)
        QVERIFY(BoxProbe::hasNote(nameNow));
    if (kind == Unlocked && stateAfter == BoxProbe::eLocked) {
        // The content is sealed, not lost: it is back on the next unlock.
        const QByteArray pw = BoxFixture::password().toUtf8();
        // The box is mounted directly through box_crypto_mount with the name and the password
        // bytes and length; the test treats 0 as success.
        QCOMPARE(box_crypto_mount(nameNow.toUtf8().constData(), pw.constData(), pw.size()), 0);
        QVERIFY(BoxProbe::hasNote(nameNow));
    }
}

void TestBoxRenameDialog::liveNameCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("confirmEnabled");

    // An empty name raises no live message and keeps Confirm enabled; it is refused only on
    // Confirm.
    QTest::newRow("empty") << "" << "" << "" << true;
    QTest::newRow("valid") << "box_2" << "box_2" << "" << true;
    QTest::newRow("space") << "my box" << "my box" << "Invaild name" << false;
    QTest::newRow("shell text") << "$(id)" << "$(id)" << "Invaild name" << false;
    // Of 21 typed characters only 20 are kept, with no message shown.
    QTest::newRow("21st character dropped") << QString(21, QLatin1Char('a')) << QString(20, QLatin1Char('a'))
                                            << "" << true;
}

void TestBoxRenameDialog::liveNameCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, message);
    QFETCH(bool, confirmEnabled);

    QVERIFY(BoxFixture::createPlain(kBox));
    BoxRenameDialog dialog(nullptr, kBox, false);
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("newNameEdit"));
    // Setting "x" first makes every row, including the empty one, a real change of text for the
    // live check to react to.
    field->setText(QStringLiteral("x"));
    field->setText(typed);
    QCOMPARE(field->text(), kept);
    QCOMPARE(dialog.findChild<PasswordStrengthMeter *>()->messageText(), message);
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->isEnabled(), confirmEnabled);
}

void TestBoxRenameDialog::layoutFollowsBoxKind()
{
    QVERIFY(BoxFixture::createPlain(kBox));
    QVERIFY(BoxFixture::createEncrypted(kNewName, false));
    BoxRenameDialog plain(nullptr, kBox, false);
    BoxRenameDialog encrypted(nullptr, kNewName, false);
    plain.show();
    encrypted.show();
    QCOMPARE(plain.size(), QSize(374, 252));
    // The encrypted layout is 296 − 252 = 44 pixels taller, which is the space for the visible
    // password row.
    QCOMPARE(encrypted.size(), QSize(374, 296));
    QVERIFY(!plain.findChild<PswLineEdit *>()->isVisible());
    QVERIFY(encrypted.findChild<PswLineEdit *>()->isVisible());
    // Focus starts in the new-name field even when the password field is shown.
    QCOMPARE(encrypted.focusWidget(), encrypted.findChild<QLineEdit *>(QStringLiteral("newNameEdit")));
    QCOMPARE(encrypted.windowTitle(), QStringLiteral("Rename"));
}

void TestBoxRenameDialog::longNameElidedWithFullToolTip()
{
    // The name is 60 characters long, so it is elided in the field; it is not in cleanup's list,
    // so it is removed at the end of this test.
    const QString longName = QString(60, QLatin1Char('n'));
    QVERIFY(BoxFixture::createPlain(longName));
    {
        BoxRenameDialog dialog(nullptr, longName, false);
        dialog.show();
        // The test waits for the window to be exposed so the field has its real width before its
        // elided text is checked.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        QVERIFY(!field->isEnabled());
        QVERIFY(field->text() != longName);
        // The shown text ends with U+2026, the horizontal ellipsis, while the tooltip keeps the
        // full name.
        QVERIFY(field->text().endsWith(QChar(0x2026)));
        QCOMPARE(field->toolTip(), longName);
    }
    BoxFixture::remove(longName);
}

void TestBoxRenameDialog::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<QString>("message");

    // In every row the result stays 0. Escape and C close the dialog; Return and O run Confirm,
    // which refuses the empty new name and stays open; Alt+C does neither.
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << false << "";
    QTest::newRow("C cancels") << int(Qt::Key_C) << 0 << false << "";
    QTest::newRow("Return confirms") << int(Qt::Key_Return) << 0 << true << "Box name cannot be empty";
    QTest::newRow("O confirms") << int(Qt::Key_O) << 0 << true << "Box name cannot be empty";
    QTest::newRow("Alt+C does nothing") << int(Qt::Key_C) << int(Qt::AltModifier) << true << "";
}

void TestBoxRenameDialog::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stillOpen);
    QFETCH(QString, message);

    QVERIFY(BoxFixture::createPlain(kBox));
    BoxRenameDialog dialog(nullptr, kBox, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setFocus();
    QTest::keyClick(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(dialog.isVisible(), stillOpen);
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(dialog.findChild<PasswordStrengthMeter *>()->messageText(), message);
}

// A broken watcher makes the notification fail. The box is already locked by then, but the
// password check never runs: there is no message and no box under the new name.
void TestBoxRenameDialog::failedNotificationStopsBeforeTheCheck()
{
    QVERIFY(make(Unlocked, kBox));
    QVERIFY(BoxProbe::breakWatcher());
    BoxRenameDialog dialog(nullptr, kBox, false);
    dialog.show();
    dialog.findChild<QLineEdit *>(QStringLiteral("newNameEdit"))->setText(kNewName);
    dialog.findChild<PswLineEdit *>()->setText(BoxFixture::password());
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.findChild<PasswordStrengthMeter *>()->messageText(), QString());
    QCOMPARE(BoxProbe::state(kBox), BoxProbe::eLocked);
    QCOMPARE(BoxProbe::state(kNewName), BoxProbe::eMissing);
}

void TestBoxRenameDialog::failedUnlockKeepsTheRenamedBoxLocked()
{
    QVERIFY(make(Unlocked, kBox));
    // Another manager window notifies while the box is renamed; the unlock
    // under the new name then fails.
    FakeTool tool(m_wrapper);
    // For --rename-box the script writes the watcher file and then falls through to the real tool.
    // For --mount-box it exits with 5 before reaching the real tool; every other option goes
    // straight to the real tool.
    QVERIFY(tool.script("case \"$1\" in\n"
                        "--rename-box) printf 1 > /tmp/box-watcher ;;\n"
                        "--mount-box) exit 5 ;;\n"
                        "esac\n"
                        "exec '" + QFile::encodeName(BoxProbe::realKistsm()) + "' \"$@\""));
    BoxRenameDialog dialog(nullptr, kBox, true);
    dialog.show();
    dialog.findChild<QLineEdit *>(QStringLiteral("newNameEdit"))->setText(kNewName);
    dialog.findChild<PswLineEdit *>()->setText(BoxFixture::password());
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okBtn"));
    ok->click();

    QVERIFY(dialog.isVisible());
    // The rename itself went through, since the old name is missing and the new one is locked.
    // Only the unlock failed, which the dialog reports as "Mount is failed".
    QCOMPARE(dialog.findChild<PasswordStrengthMeter *>()->messageText(), QStringLiteral("Mount is failed"));
    QCOMPARE(BoxProbe::state(kBox), BoxProbe::eMissing);
    QCOMPARE(BoxProbe::state(kNewName), BoxProbe::eLocked);
    QVERIFY(BoxProbe::verifies(kNewName, BoxFixture::password()));
    // Manager windows learn of the new name although the dialog ends
    // cancelled.
    QVERIFY(BoxProbe::watcherHoldsOwnPid());

    // A second Confirm finds no box of the old name and changes nothing.
    ok->click();
    QCOMPARE(BoxProbe::state(kNewName), BoxProbe::eLocked);
    dialog.findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
    // Only the Cancel button gives eCancelled; a failed Confirm leaves the result open.
    QCOMPARE(dialog.result(), int(BoxRenameDialog::eCancelled));

    const QByteArray pw = BoxFixture::password().toUtf8();
    // Mounting directly shows the note is still there under the new name after the failed unlock.
    QCOMPARE(box_crypto_mount(kNewName.toUtf8().constData(), pw.constData(), pw.size()), 0);
    QVERIFY(BoxProbe::hasNote(kNewName));
}

void TestBoxRenameDialog::toolGetsPasswordOnlyForEncryptedBox_data()
{
    QTest::addColumn<BoxKind>("kind");
    QTest::addColumn<QStringList>("args");

    // The encrypted box's password is passed to the tool with --password.
    QTest::newRow("encrypted") << Locked
                               << QStringList{"--rename-box", kBox, "--new-name", kNewName, "--password",
                                              BoxFixture::password()};
    // The password field is filled for this row too, but no password option reaches the tool for a
    // plain box.
    QTest::newRow("plain") << Plain << QStringList{"--rename-box", kBox, "--new-name", kNewName};
}

void TestBoxRenameDialog::toolGetsPasswordOnlyForEncryptedBox()
{
    QFETCH(BoxKind, kind);
    QFETCH(QStringList, args);

    QVERIFY(make(kind, kBox));
    FakeTool recorder(m_wrapper);
    // The script hands every argument on to the real tool unchanged, so the rename really happens
    // while recordedArgs reports what the dialog passed.
    QVERIFY(recorder.script("exec '" + QFile::encodeName(BoxProbe::realKistsm()) + "' \"$@\""));
    BoxRenameDialog dialog(nullptr, kBox, true);
    dialog.show();
    dialog.findChild<QLineEdit *>(QStringLiteral("newNameEdit"))->setText(kNewName);
    dialog.findChild<PswLineEdit *>()->setText(BoxFixture::password());
    dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();

    QCOMPARE(dialog.result(), int(BoxRenameDialog::eRenamed));
    QCOMPARE(recorder.recordedArgs(), args);
    QCOMPARE(BoxProbe::state(kNewName), BoxProbe::eLocked);
}

void TestBoxRenameDialog::unreadableBoxShowsNoticeAndCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close") << "close";
    QTest::newRow("title bar") << "titlebar";
    QTest::newRow("Escape") << "escape";
}

void TestBoxRenameDialog::unreadableBoxShowsNoticeAndCloses()
{
    QFETCH(QString, how);

    // No box exists under this name, and it contains a quote and $(id). The dialog shows no line
    // edit, only a label whose plain-text format stops the name from being read as rich text.
    const QString missing = QStringLiteral("Gone \"$(id)\"");
    BoxRenameDialog dialog(nullptr, missing, false);
    QVERIFY(!dialog.findChild<QLineEdit *>());
    const auto *label = dialog.findChild<QLabel *>(QStringLiteral("unreadableLabel"));
    QVERIFY(label);
    QVERIFY(label->toolTip().contains(missing));
    QCOMPARE(label->textFormat(), Qt::PlainText);

    bool ran = false;
    // A zero-delay timer fires once exec's event loop runs. Each of the three ways must end exec
    // with 0, and ran proves the lambda did the closing rather than exec returning some other way.
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        if (how == QLatin1String("close"))
            dialog.findChild<QPushButton *>(QStringLiteral("closeBtn"))->click();
        else if (how == QLatin1String("titlebar"))
            dialog.findChild<CTitleBar *>()->get_closeBtn()->click();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), 0);
    QVERIFY(ran);
}

QTEST_MAIN(TestBoxRenameDialog)
#include "tst_boxrenamedialog.moc"
