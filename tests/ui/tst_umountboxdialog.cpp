// SPDX-License-Identifier: GPL-3.0-or-later
// The lock dialog as a desktop user meets it: under Xvfb, as the test
// account, with wardend running as root on the private system bus and real
// processes holding files in a real unlocked box.
#include <QtTest>

#include "BoxFixture.h"
#include "BoxLoriatList.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "FileHolder.h"
#include "FileStatusAction.h"
#include "ModalDriver.h"
#include "TabLineEdit.h"
#include "UmountBoxDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstring>
#include <memory>

namespace {

// init creates this box fresh and cleanup removes it, so each slot starts with the same three
// files. The name also appears in the log text that enforceWithoutDaemon expects.
const QString kBox = QStringLiteral("lockdialog");
const QString kLockFile = QStringLiteral(".~lock.report.odt#");

// The engine is asked on every call, so the path follows HOME: after homeReachedThroughSymlink
// redirects HOME, the path starts with the link.
QString boxPath()
{
    Box::SBoxItem item;
    Box::CEngine::getInstance()->get_boxInfoByName(kBox, item);
    return item.strPath;
}

// Parent directories are made first so "sub/b.txt" can be created. Success needs both the open and
// a full 8-byte write of "content\n".
bool touch(const QString &relative)
{
    const QString path = boxPath() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("content\n") == 8;
}

// Rows are sorted so comparisons do not depend on list order. A missing list gives an empty result
// instead of a null dereference.
QStringList rowsOf(UmountBoxDialog &dialog)
{
    auto *list = dialog.findChild<BoxLoriatList *>();
    QStringList rows;
    for (int i = 0; list && i < list->count(); ++i)
        rows << list->item(i)->text();
    rows.sort();
    return rows;
}

// The count line's full text, such as "Files being occupied (2)", is read from its tooltip.
QString countText(UmountBoxDialog &dialog)
{
    return dialog.findChild<TabLineEdit *>(QStringLiteral("countEdit"))->toolTip();
}

QPushButton *enforceButton(UmountBoxDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("enforceBtn"));
}

// warningForm uses Enforce, Cancel and Escape. listFormResults uses Escape, Enter, Return and
// CloseButton, and reaches Cancel through its default branch.
enum class Answer { Enforce, Cancel, Escape, Enter, Return, CloseButton };

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestUmountBoxDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void warningForm_data();
    void warningForm();
    void listFormResults_data();
    void listFormResults();
    void countFieldTogglesList();
    void listsRealHolders();
    void onlyOfficeLockFilesHeld();
    void homeReachedThroughSymlink();
    void enforceWithoutDaemon();
    void nameOfProcess();

private:
    // HOME is captured when the test object is built, before any slot runs, so cleanup can put it
    // back after homeReachedThroughSymlink changes it.
    QByteArray m_home = qgetenv("HOME");
    std::unique_ptr<FileHolder> hold(const QStringList &relative);
};

void TestUmountBoxDialog::init()
{
    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    for (const QString &f : {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"), kLockFile})
        QVERIFY(touch(f));
}

void TestUmountBoxDialog::cleanup()
{
    // HOME is restored before the box is removed, so removal sees the original home.
    qputenv("HOME", m_home);
    BoxFixture::remove(kBox);
}

// Starts one FileHolder process that keeps all the given box files open. It returns null if the
// process could not start, and callers turn that into a failed QVERIFY.
std::unique_ptr<FileHolder> TestUmountBoxDialog::hold(const QStringList &relative)
{
    QStringList paths;
    for (const QString &r : relative)
        paths << boxPath() + QLatin1Char('/') + r;
    auto holder = std::make_unique<FileHolder>();
    if (!holder->start(paths))
        return nullptr;
    return holder;
}

void TestUmountBoxDialog::warningForm_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("lock");
    QTest::newRow("Enforce") << Answer::Enforce << int(UmountBoxDialog::eLockEnforce);
    QTest::newRow("Cancel") << Answer::Cancel << int(UmountBoxDialog::eLockCancel);
    QTest::newRow("Escape") << Answer::Escape << int(UmountBoxDialog::eLockCancel);
}

void TestUmountBoxDialog::warningForm()
{
    QFETCH(Answer, answer);
    QFETCH(int, lock);
    // The warning form raises its message box inside the constructor, so this driver and its
    // handler must exist before the dialog is built. The result is then read with get_Lock, not
    // exec.
    ModalDriver driver("QMessageBox");
    QString title;
    QString text;
    driver.setHandler([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        title = box->windowTitle();
        text = box->text();
        if (answer == Answer::Escape) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        const QString wanted = answer == Answer::Enforce ? QStringLiteral("Enforce") : QStringLiteral("Cancel");
        // Buttons are matched by their visible text, so renaming either button makes the click
        // miss and the lock value stay unset.
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == wanted)
                b->click();
        }
    });
    UmountBoxDialog dialog(nullptr, QString(), UmountBoxDialog::eWarningMode);
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(dialog.get_Lock(), lock);
    QCOMPARE(title, QStringLiteral("warning"));
    QCOMPARE(text, QStringLiteral("After the file safe is locked, the content of the file in use may be lost. "
                                  "Please save it first!"));
}

void TestUmountBoxDialog::listFormResults_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("Escape") << Answer::Escape << int(UmountBoxDialog::eCancelled);
    QTest::newRow("title bar close") << Answer::CloseButton << int(UmountBoxDialog::eCancelled);
    QTest::newRow("Cancel") << Answer::Cancel << int(UmountBoxDialog::eCancelled);
    QTest::newRow("Enter") << Answer::Enter << int(UmountBoxDialog::eEnforced);
    QTest::newRow("Return") << Answer::Return << int(UmountBoxDialog::eEnforced);
}

void TestUmountBoxDialog::listFormResults()
{
    QFETCH(Answer, answer);
    QFETCH(int, result);
    ModalDriver driver("UmountBoxDialog");
    driver.setHandler([&](QWidget *w) {
        // The driver was keyed to the class name UmountBoxDialog, so the modal widget is treated
        // as that class.
        auto *dialog = static_cast<UmountBoxDialog *>(w);
        switch (answer) {
        case Answer::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Answer::Enter:
            QTest::keyClick(dialog, Qt::Key_Enter);
            break;
        case Answer::Return:
            QTest::keyClick(dialog, Qt::Key_Return);
            break;
        case Answer::CloseButton:
            dialog->findChild<CTitleBar *>()->get_closeBtn()->click();
            break;
        default:
            dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            break;
        }
    });
    UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eFileListMode);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Lock"));
    // Escape, the title bar close button and Cancel give eCancelled, while both Enter and Return
    // act as enforce.
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(driver.seen(), 1);
}

void TestUmountBoxDialog::countFieldTogglesList()
{
    UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eFileListMode);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Closed, the list leaves the dialog at 250 high. Opening it grows the dialog to 398, and
    // closing it again gives 258, not the starting 250.
    QCOMPARE(dialog.size(), QSize(414, 250));
    auto *count = dialog.findChild<TabLineEdit *>(QStringLiteral("countEdit"));
    auto *list = dialog.findChild<BoxLoriatList *>();
    QVERIFY(!list->isVisible());
    QTest::mouseClick(count, Qt::LeftButton);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(dialog.size(), QSize(414, 398));
    QTest::mouseClick(count, Qt::LeftButton);
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(dialog.size(), QSize(414, 258));
}

void TestUmountBoxDialog::listsRealHolders()
{
    // The second process also holds the lock file, yet only two rows are expected, because lock
    // files are left out of the list.
    auto first = hold({QStringLiteral("a.txt")});
    auto second = hold({QStringLiteral("sub/b.txt"), kLockFile});
    QVERIFY(first && second);

    UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eFileListMode);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList both{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")};
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(dialog), both, 2500);
    QCOMPARE(countText(dialog), QStringLiteral("Files being occupied (2)"));
    QCOMPARE(enforceButton(dialog)->text(), QStringLiteral("Enforce"));

    // A program lets go of its file: the row goes with the next refresh.
    first->stop();
    // After the first process exits, the row has to disappear within one refresh period plus 1500
    // ms.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(dialog), QStringList{QStringLiteral("sub/b.txt")},
                              UmountBoxDialog::kRefreshMs + 1500);
    QCOMPARE(countText(dialog), QStringLiteral("Files being occupied (1)"));

    QSignalSpy finished(&dialog, &QDialog::finished);
    // Enforce ends the dialog at once with eEnforced and ends the remaining holder, including its
    // hold on the lock file.
    enforceButton(dialog)->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(UmountBoxDialog::eEnforced));
    QVERIFY(second->waitForDeath(5000));
    // wardend itself is still there to answer.
    CBoxFileList left;
    // The daemon, asked again with the resolved box path, answers 0 and reports no open files
    // left.
    QCOMPARE(get_fileOpenList(BoxLoriatList::resolvedPath(boxPath()), left), 0);
    QVERIFY(left.isEmpty());
}

void TestUmountBoxDialog::onlyOfficeLockFilesHeld()
{
    auto holder = hold({kLockFile});
    QVERIFY(holder);
    UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eFileListMode);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(rowsOf(dialog), QStringList());
    QCOMPARE(countText(dialog), QStringLiteral("Files being occupied (0)"));
    // With nothing listed, the button reads "Confirm" instead of "Enforce", but clicking it still
    // ends the hidden holder of the lock file.
    QCOMPARE(enforceButton(dialog)->text(), QStringLiteral("Confirm"));
    QVERIFY(holder->isAlive());

    QSignalSpy finished(&dialog, &QDialog::finished);
    enforceButton(dialog)->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(UmountBoxDialog::eEnforced));
    QVERIFY(holder->waitForDeath(5000));
}

// wardend sees the targets of open descriptors, which are resolved paths;
// the box directory must reach it resolved too.
void TestUmountBoxDialog::homeReachedThroughSymlink()
{
    auto holder = hold({QStringLiteral("a.txt")});
    QVERIFY(holder);
    // The link sits inside HOME and points back at HOME, so the box becomes reachable by a second
    // path.
    const QString link = QString::fromLocal8Bit(m_home) + QStringLiteral("/home-link");
    QVERIFY(QFile::link(QString::fromLocal8Bit(m_home), link));
    qputenv("HOME", QFile::encodeName(link));
    QVERIFY(boxPath().startsWith(link));

    UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eFileListMode);
    // The dialog is never shown, so the held file has to be listed by the time construction ends.
    QCOMPARE(rowsOf(dialog), QStringList{QStringLiteral("a.txt")});
    dialog.findChild<QPushButton *>(QStringLiteral("enforceBtn"))->click();
    QVERIFY(holder->waitForDeath(5000));
    QFile::remove(link);
}

void TestUmountBoxDialog::nameOfProcess()
{
    // The "untouched" marker shows whether a lookup wrote to the buffer: a negative pid must leave
    // it as it was.
    char name[1024] = "untouched";
    BoxLoriatList::getNameByPid(int(QCoreApplication::applicationPid()), name);
    // The kernel keeps 15 bytes of the command name.
    QCOMPARE(QByteArray(name), QByteArray("tst_umountboxdialog").left(15));
    std::strcpy(name, "untouched");
    BoxLoriatList::getNameByPid(-5, name);
    QCOMPARE(QByteArray(name), QByteArray("untouched"));
}

// Run alone, on a bus without wardend (tst_umountboxdialog_nodaemon): the
// user's choice stands, and the log says the programs may still be there.
void TestUmountBoxDialog::enforceWithoutDaemon()
{
    // The empty environment variable is the guard that this run is on a bus without the daemon.
    QVERIFY2(qEnvironmentVariableIsEmpty("SAFEDESK_WARDEND_LOG"), "run on a bus without wardend");
    UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eFileListMode);
    QCOMPARE(countText(dialog), QStringLiteral("Files being occupied (0)"));
    // Both warnings must be emitted, or QtTest fails the slot. The second names the box and the
    // count last shown, 0.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("wardend could not be asked")));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("cannot tell whether programs still hold files in box "
                                                           "lockdialog - files last seen held: 0")));
    QSignalSpy finished(&dialog, &QDialog::finished);
    enforceButton(dialog)->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(UmountBoxDialog::eEnforced));
}

// Creates the application object the dialogs need, then runs init, slot and cleanup for each test
// in turn.
QTEST_MAIN(TestUmountBoxDialog)
#include "tst_umountboxdialog.moc"
