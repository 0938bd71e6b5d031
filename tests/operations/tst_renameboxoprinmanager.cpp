// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFixture.h"
#include "BoxProbe.h"
#include "BoxRenameDialog.h"
#include "CTitleBar.h"
#include "ModalDriver.h"
#include "OperationFactory.h"
#include "Operation.h"
#include "PswLineEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// kBox is the name every row starts from and kNewName is what the dialog handler types; cleanup
// removes the box under both names, so a half-done rename in one row cannot leak into the next.
const QString kBox = QStringLiteral("Notes");
const QString kNewName = QStringLiteral("Renamed_1");

// ConfirmWithBrokenWatcher clicks OK just like Confirm, but the watcher is broken before the
// dialog opens, so the rename succeeds while the notification cannot be delivered.
enum Action { Confirm, Cancel, Close, Escape, ConfirmWithBrokenWatcher };
// NoBox creates nothing on disk, so the operation starts against a box that does not exist and
// must still show its dialog exactly once.
enum BoxKind { Plain, Unlocked, NoBox };
} // namespace
// These declarations let QTest::addColumn and QFETCH carry the two local enums and
// BoxProbe::EState as row data.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(BoxKind)
Q_DECLARE_METATYPE(BoxProbe::EState)

// The rename the manager window runs, end to end through its dialog.
class TestRenameBoxOprInManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void renameThroughDialog_data();
    void renameThroughDialog();

private:
    // The temporary directory lives for the whole test case, so the kistsm wrapper written into it
    // stays on disk as long as SAFEDESK_KISTSM points at it.
    QTemporaryDir m_dir;
};

void TestRenameBoxOprInManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The wrapper is written and exported once, before any row runs; rows with kistsm true then
    // switch the operation to it through ePropUseKistSM.
    const QString wrapper = m_dir.filePath(QStringLiteral("kistsm"));
    QVERIFY(BoxProbe::writeKistsmWrapper(wrapper));
    qputenv("SAFEDESK_KISTSM", QFile::encodeName(wrapper));
}

void TestRenameBoxOprInManager::init()
{
    // Each row must start without a watcher, so watcherHoldsOwnPid() at the end of the row
    // reflects only that row's notification.
    QVERIFY(BoxProbe::removeWatcher());
}

void TestRenameBoxOprInManager::cleanup()
{
    // Both names are removed because a row may leave its box under either one, depending on
    // whether the rename went through.
    BoxFixture::remove(kBox);
    BoxFixture::remove(kNewName);
    BoxProbe::removeWatcher();
}

void TestRenameBoxOprInManager::renameThroughDialog_data()
{
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<BoxKind>("kind");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<BoxProbe::EState>("stateAfter");
    QTest::addColumn<bool>("notified");

    // Every scenario runs twice, once per back end; the prefix keeps row tags unique, for example
    // "kistsm: Cancel" and "library: Cancel".
    for (bool kistsm : {false, true}) {
        const QByteArray back = kistsm ? "kistsm: " : "library: ";
        // row() opens a named row and streams the kistsm flag first, so each call appends the
        // other six values in the order the columns were added.
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(back + name) << kistsm; };
        row("unlocked box renamed and unlocked again")
            << Unlocked << Confirm << 0 << true << BoxProbe::eUnlocked << true;
        row("plain box renamed") << Plain << Confirm << 0 << true << BoxProbe::eLocked << true;
        // Cancel, title-bar close and Escape all return -1, leave the box unlocked under its old
        // name and send no notification.
        row("Cancel") << Unlocked << Cancel << -1 << false << BoxProbe::eUnlocked << false;
        row("title bar close") << Unlocked << Close << -1 << false << BoxProbe::eUnlocked << false;
        row("Escape") << Unlocked << Escape << -1 << false << BoxProbe::eUnlocked << false;
    }
    // Renamed, but no manager window could be told: reported as 1.
    QTest::newRow("failing notification") << false << Plain << ConfirmWithBrokenWatcher << 1 << true
                                          << BoxProbe::eLocked << false;
    // Only the library back end is tried here; the dialog still appears, is closed, the result is
    // -1 and the box is reported missing.
    QTest::newRow("box gone before the dialog") << false << NoBox << Close << -1 << false
                                                << BoxProbe::eMissing << false;
}

void TestRenameBoxOprInManager::renameThroughDialog()
{
    QFETCH(bool, kistsm);
    QFETCH(BoxKind, kind);
    QFETCH(Action, action);
    QFETCH(int, result);
    QFETCH(bool, renamed);
    QFETCH(BoxProbe::EState, stateAfter);
    QFETCH(bool, notified);

    if (kind == Plain)
        QVERIFY(BoxFixture::createPlain(kBox));
    if (kind == Unlocked)
        QVERIFY(BoxFixture::createEncrypted(kBox, true) && BoxProbe::writeNote(kBox));
    if (action == ConfirmWithBrokenWatcher)
        QVERIFY(BoxProbe::breakWatcher());

    // The driver waits for a dialog of the given class and runs the handler on it; seen() counts
    // those dialogs and is checked to be 1 after the operation returns.
    ModalDriver driver("BoxRenameDialog");
    driver.setHandler([action](QWidget *dialog) {
        // Each field is filled only if the dialog has it, so a missing field is skipped instead of
        // dereferencing null; every action then starts from the same input.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("newNameEdit")))
            name->setText(kNewName);
        if (auto *password = dialog->findChild<PswLineEdit *>())
            password->setText(BoxFixture::password());
        switch (action) {
        case Confirm:
        case ConfirmWithBrokenWatcher:
            // Buttons are found by object name and clicked directly, so these names have to match
            // the ones the dialog sets or findChild returns null.
            dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
            break;
        case Cancel:
            dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            break;
        case Close:
            dialog->findChild<CTitleBar *>()->get_closeBtn()->click();
            break;
        case Escape:
            // Escape goes through a real key event, so the dialog's own key handling is exercised
            // rather than one of its buttons.
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
    });

    // The operation is built by the factory and owned by unique_ptr, so it is deleted at the end
    // of the row even when a check returns early.
    Box::COperationFactory factory;
    std::unique_ptr<Box::COperation> operation(
        factory.construct_operation(Box::COperationFactory::eRenameBoxInManager, nullptr));
    QVERIFY(operation);
    // The box name is written into the operation before exec_operation, which reads it when it
    // opens the dialog.
    operation->m_boxName = kBox;
    if (kistsm)
        operation->set_property(Box::COperation::ePropUseKistSM, QStringLiteral("True"));
    // exec_operation blocks inside the modal dialog until the handler answers it; the code it
    // returns must equal the row's result column.
    QCOMPARE(operation->exec_operation(), result);
    QCOMPARE(driver.seen(), 1);

    // nameNow is where the box should be now. For a confirmed rename "Notes" must be missing and
    // "Renamed_1" must hold the box; otherwise "Renamed_1" must be missing.
    const QString nameNow = renamed ? kNewName : kBox;
    // In the NoBox row renamed is false, so kNewName is checked missing here and kBox is checked
    // missing through stateAfter on the next line.
    QCOMPARE(BoxProbe::state(renamed ? kBox : kNewName), BoxProbe::eMissing);
    QCOMPARE(BoxProbe::state(nameNow), stateAfter);
    // For a box that started unlocked, the password and the note written before the dialog must
    // still hold under the current name, which shows the content moved with the box.
    if (kind == Unlocked) {
        QVERIFY(BoxProbe::verifies(nameNow, BoxFixture::password()));
        QVERIFY(BoxProbe::hasNote(nameNow));
    }
    // notified true means the watcher ends up holding this process's pid, i.e. the operation told
    // the manager windows.
    QCOMPARE(BoxProbe::watcherHoldsOwnPid(), notified);
}

QTEST_MAIN(TestRenameBoxOprInManager)
#include "tst_renameboxoprinmanager.moc"
