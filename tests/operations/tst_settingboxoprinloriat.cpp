// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFixture.h"
#include "BoxMessageDialog.h"
#include "BoxPasswdSetting.h"
#include "BoxProbe.h"
#include "CTitleBar.h"
#include "ModalDriver.h"
#include "OperationFactory.h"
#include "Operation.h"
#include "PswLineEdit.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// kNew is typed into both the new-password and confirm fields; every row starts from
// BoxFixture::password() as the old one.
const QString kBox = QStringLiteral("Notes");
const QString kNew = QStringLiteral("New-pass1");

// ConfirmThenBreakWatcher differs from the rename test: the watcher is broken inside the handler,
// after OK is clicked, instead of before the dialog opens.
enum Action { Confirm, Cancel, Close, Escape, ConfirmThenBreakWatcher };
} // namespace
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(BoxProbe::EState)

// The password change the manager window runs, end to end through its dialog.
class TestSettingBoxOprInLoriat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void settingThroughDialog_data();
    void settingThroughDialog();
    void boxGoneBeforeTheDialog();

private:
    // The temporary directory lives as long as the test case so the kistsm wrapper exported in
    // initTestCase stays reachable.
    QTemporaryDir m_dir;
};

void TestSettingBoxOprInLoriat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString wrapper = m_dir.filePath(QStringLiteral("kistsm"));
    QVERIFY(BoxProbe::writeKistsmWrapper(wrapper));
    // SAFEDESK_KISTSM is set once for all rows; only rows with kistsm true make the operation use
    // it.
    qputenv("SAFEDESK_KISTSM", QFile::encodeName(wrapper));
}

void TestSettingBoxOprInLoriat::init()
{
    // Every test function starts without a watcher, so watcherHoldsOwnPid() later shows only
    // notifications made during that function.
    QVERIFY(BoxProbe::removeWatcher());
}

void TestSettingBoxOprInLoriat::cleanup()
{
    // Only kBox is removed, since a password change never renames the box.
    BoxFixture::remove(kBox);
    BoxProbe::removeWatcher();
}

void TestSettingBoxOprInLoriat::settingThroughDialog_data()
{
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("notified");

    // Each scenario runs once per back end, with the back end as a prefix that keeps row tags
    // unique.
    for (bool kistsm : {false, true}) {
        const QByteArray back = kistsm ? "kistsm: " : "library: ";
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(back + name) << kistsm; };
        row("changed") << Confirm << 0 << true << true;
        // A dismissed password dialog returns -2, where a dismissed rename dialog returns -1.
        row("Cancel") << Cancel << -2 << false << false;
        row("title bar close") << Close << -2 << false << false;
        row("Escape") << Escape << -2 << false << false;
    }
    // Changed, but no manager window could be told: reported as 1.
    QTest::newRow("failing notification") << false << ConfirmThenBreakWatcher << 1 << true << false;
}

void TestSettingBoxOprInLoriat::settingThroughDialog()
{
    QFETCH(bool, kistsm);
    QFETCH(Action, action);
    QFETCH(int, result);
    QFETCH(bool, changed);
    QFETCH(bool, notified);

    // Every row starts with an unlocked encrypted box that holds a note, so a dismissed dialog
    // must leave the box unlocked, with the note and the old password.
    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    QVERIFY(BoxProbe::writeNote(kBox));

    // A second driver answers the message dialog that follows a successful change by clicking its
    // OK button; it must run once when changed is true and not at all otherwise.
    ModalDriver success("BoxMessageDialog");
    // The cast relies on the driver matching this widget by the BoxMessageDialog class name.
    success.setHandler([](QWidget *w) { static_cast<BoxMessageDialog *>(w)->okButton()->click(); });
    ModalDriver driver("BoxPasswdSetting");
    driver.setHandler([action](QWidget *dialog) {
        // All three password fields are filled before any action, so Cancel, Close and Escape
        // dismiss input that would otherwise have been accepted.
        dialog->findChild<PswLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(BoxFixture::password());
        dialog->findChild<PswLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(kNew);
        dialog->findChild<PswLineEdit *>(QStringLiteral("confirmEdit"))->setText(kNew);
        switch (action) {
        case Confirm:
            dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
            break;
        case ConfirmThenBreakWatcher:
            dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
            // The dialog told the windows when it locked the box; the
            // operation's own notification now has nowhere to go.
            QVERIFY(BoxProbe::watcherHoldsOwnPid());
            QVERIFY(BoxProbe::breakWatcher());
            break;
        case Cancel:
            dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            break;
        case Close:
            dialog->findChild<CTitleBar *>()->get_closeBtn()->click();
            break;
        case Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
    });

    Box::COperationFactory factory;
    std::unique_ptr<Box::COperation> operation(
        factory.construct_operation(Box::COperationFactory::eSettingBox, nullptr));
    QVERIFY(operation);
    operation->m_boxName = kBox;
    if (kistsm)
        operation->set_property(Box::COperation::ePropUseKistSM, QStringLiteral("True"));
    QCOMPARE(operation->exec_operation(), result);
    // One password dialog per row; the message dialog is counted separately on the next line.
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(success.seen(), changed ? 1 : 0);

    // Whatever the action, the box ends unlocked and keeps its note; only which password verifies
    // depends on changed.
    QCOMPARE(BoxProbe::state(kBox), BoxProbe::eUnlocked);
    QVERIFY(BoxProbe::hasNote(kBox));
    QVERIFY(BoxProbe::verifies(kBox, changed ? kNew : BoxFixture::password()));
    QCOMPARE(BoxProbe::watcherHoldsOwnPid(), notified);
}

// No box is created, so the dialog opens for a missing box; it is closed by a button named
// closeBtn and the operation must return -2 without notifying anyone.
void TestSettingBoxOprInLoriat::boxGoneBeforeTheDialog()
{
    ModalDriver driver("BoxPasswdSetting");
    driver.setHandler([](QWidget *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("closeBtn"))->click();
    });
    Box::COperationFactory factory;
    std::unique_ptr<Box::COperation> operation(
        factory.construct_operation(Box::COperationFactory::eSettingBox, nullptr));
    operation->m_boxName = kBox;
    // The same -2 as a dismissed dialog in settingThroughDialog.
    QCOMPARE(operation->exec_operation(), -2);
    QCOMPARE(driver.seen(), 1);
    QVERIFY(!BoxProbe::watcherHoldsOwnPid());
}

QTEST_MAIN(TestSettingBoxOprInLoriat)
#include "tst_settingboxoprinloriat.moc"
