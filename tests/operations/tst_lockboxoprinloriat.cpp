// SPDX-License-Identifier: GPL-3.0-or-later
// Locking a box as the file manager and safedesk do it: under Xvfb, as the
// test account, against the stand-in box library (and its kistsm), with
// wardend on the private system bus and real programs holding files and
// showing windows.
#include <QtTest>

#include "BoxFixture.h"
#include "BoxLoriatList.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "FileHolder.h"
#include "LockBoxOprInLoriat.h"
#include "ModalDriver.h"
#include "UmountBoxDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace {

// Created fresh and unlocked by init() with two files inside, and removed by cleanup().
const QString kBox = QStringLiteral("lockop");
const QString kWatcher = QStringLiteral("/tmp/box-watcher");

enum class Answer { Enforce, Cancel, Close, Escape };

QString boxPath(const QString &name)
{
    Box::SBoxItem item;
    // The lookup's return value is ignored; for an unknown name the path is whatever the item
    // holds after the call.
    Box::CEngine::getInstance()->get_boxInfoByName(name, item);
    return item.strPath;
}

bool isUnlocked(const QString &name)
{
    Box::SBoxItem item;
    // Unlocked means the lookup returns 0 and nMounted is 1; an unknown box therefore counts as
    // not unlocked.
    return Box::CEngine::getInstance()->get_boxInfoByName(name, item) == 0 && item.nMounted == 1;
}

bool notified()
{
    QFile f(kWatcher);
    // Counts only when the file holds this process's id, so a file written by another process does
    // not count; init() deletes it before each test.
    return f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray::number(QCoreApplication::applicationPid());
}

// Answers whichever form the operation shows, the plain warning or the list
// of held files.
void answerDialog(QWidget *w, Answer answer)
{
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        if (answer == Answer::Close || answer == Answer::Escape) {
            // Close closes the message box and Escape sends the key to it; both decline the
            // warning without pressing a button.
            answer == Answer::Close ? (void)box->close() : QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Buttons are matched by their visible text; if that text changes, no button is clicked
        // and the dialog stays open.
        const QString wanted = answer == Answer::Enforce ? QStringLiteral("Enforce") : QStringLiteral("Cancel");
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == wanted)
                b->click();
        }
        return;
    }
    // A widget that is neither form is left unanswered.
    auto *dialog = qobject_cast<UmountBoxDialog *>(w);
    if (!dialog)
        return;
    switch (answer) {
    case Answer::Enforce:
        dialog->findChild<QPushButton *>(QStringLiteral("enforceBtn"))->click();
        break;
    case Answer::Cancel:
        dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
        break;
    case Answer::Close:
        dialog->findChild<CTitleBar *>()->get_closeBtn()->click();
        break;
    case Answer::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    }
}

struct Run
{
    int result = 0;
    QStringList shown; // class names of the dialogs the user saw
};

// Runs the lock on a parentless operation with the box name set directly, choosing kistsm only on
// request, and records both the result and the dialogs shown.
Run runLock(const QString &name, Answer answer, bool kistsm = false)
{
    ModalDriver driver;
    Run run;
    driver.setHandler([&](QWidget *w) {
        run.shown << QString::fromLatin1(w->metaObject()->className());
        answerDialog(w, answer);
    });
    Box::CLockBoxOprInLoriat operation(nullptr);
    operation.m_boxName = name;
    if (kistsm)
        operation.set_property(Box::COperation::ePropUseKistSM, QStringLiteral("True"));
    run.result = operation.exec_operation();
    return run;
}

// A real X11 program showing one window with the given title.
class WindowClient
{
public:
    bool start(const QString &title)
    {
        // The helper prints a line starting "ready " once its window is up. Each wait, for the
        // start and for every read, gives up after ten seconds.
        m_process.start(QStringLiteral(SAFEDESK_X11WINDOW), {title});
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        return m_process.readLine().startsWith("ready ");
    }
    ~WindowClient()
    {
        // A helper still running at the end of a test is killed so that it cannot hold the display
        // into the next one.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess m_process;
};

// A socket cannot be sealed into a locked box: the box library refuses the
// lock, with the box left as it was.
class SocketInBox
{
public:
    explicit SocketInBox(const QString &dir)
        : m_path(dir + QStringLiteral("/listener.sock"))
    {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(m_path);
        // A path that does not fit sun_path leaves the socket unbound, so isBound() fails the test
        // instead of binding a truncated path.
        if (size_t(p.size()) >= sizeof addr.sun_path)
            return;
        memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding creates the socket file inside the box directory, which is what makes the box
        // library refuse the lock.
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~SocketInBox()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // The socket file is deleted by path, because closing the descriptor does not remove it.
        QFile::remove(m_path);
    }
    bool isBound() const { return m_bound; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
};

bool noFileNamed(const QString &name, const QStringList &roots)
{
    for (const QString &root : roots) {
        // Searches each root recursively, including hidden and system entries; the first match is
        // logged and ends the search.
        QDirIterator it(root, {name}, QDir::AllEntries | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        if (it.hasNext()) {
            qWarning() << "found" << it.next();
            return false;
        }
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestLockBoxOprInLoriat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void results_data();
    void results();
    void unlockFailureIsAFailure_data();
    void unlockFailureIsAFailure();
    void unknownBoxLocksNothing();
    void closesTheBoxWindows_data();
    void closesTheBoxWindows();
    void missingWindowToolLocksAllTheSame();
    void daemonUnreachable();

private:
    QString m_scratch;
};

void TestLockBoxOprInLoriat::initTestCase()
{
    // Whatever a shell might run would land here, where the test looks.
    m_scratch = QDir::homePath() + QStringLiteral("/cwd");
    // The working directory is this scratch folder, one of the places noFileNamed searches.
    QVERIFY(QDir().mkpath(m_scratch));
    QVERIFY(QDir::setCurrent(m_scratch));
}

void TestLockBoxOprInLoriat::init()
{
    QFile::remove(kWatcher);
    // Unset so the default window tool is used; missingWindowToolLocksAllTheSame sets it to a path
    // that does not exist.
    qunsetenv("SAFEDESK_XDOTOOL");
    QVERIFY(BoxFixture::createEncrypted(kBox, true));
    QDir().mkpath(boxPath(kBox) + QStringLiteral("/sub"));
    for (const QString &rel : {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}) {
        QFile f(boxPath(kBox) + QLatin1Char('/') + rel);
        // Two six-byte files, one in a subdirectory, so a lock must clear nested files too.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("plain\n") == 6);
    }
}

void TestLockBoxOprInLoriat::cleanup()
{
    BoxFixture::remove(kBox);
}

void TestLockBoxOprInLoriat::results_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("kistsm");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("dialog");

    // The expected results come from the operation's own enumerators, compared as ints.
    const int locked = Box::CLockBoxOprInLoriat::eDone;
    const int cancelled = Box::CLockBoxOprInLoriat::eCancelled;
    const QString warning = QStringLiteral("QMessageBox");
    const QString list = QStringLiteral("UmountBoxDialog");
    QTest::newRow("no files, Enforce") << false << Answer::Enforce << false << locked << true << warning;
    QTest::newRow("no files, Enforce, kistsm") << false << Answer::Enforce << true << locked << true << warning;
    // Declining the plain warning is reported as 0, as the design has it;
    // the owners' reload then shows the box still unlocked.
    QTest::newRow("no files, Cancel") << false << Answer::Cancel << false << locked << false << warning;
    QTest::newRow("no files, closed") << false << Answer::Close << false << locked << false << warning;
    QTest::newRow("files held, Enforce") << true << Answer::Enforce << false << locked << true << list;
    QTest::newRow("files held, Enforce, kistsm") << true << Answer::Enforce << true << locked << true << list;
    // With held files, declining gives eCancelled, unlike the plain warning, which reports eDone
    // either way.
    QTest::newRow("files held, Cancel") << true << Answer::Cancel << false << cancelled << false << list;
    QTest::newRow("files held, closed") << true << Answer::Close << false << cancelled << false << list;
    QTest::newRow("files held, Escape") << true << Answer::Escape << true << cancelled << false << list;
}

void TestLockBoxOprInLoriat::results()
{
    QFETCH(bool, held);
    QFETCH(Answer, answer);
    QFETCH(bool, kistsm);
    QFETCH(int, result);
    QFETCH(bool, locked);
    QFETCH(QString, dialog);

    const QString dir = boxPath(kBox);
    FileHolder holder;
    if (held)
        QVERIFY(holder.start({dir + QStringLiteral("/a.txt"), dir + QStringLiteral("/sub/b.txt")}));

    const Run run = runLock(kBox, answer, kistsm);
    QCOMPARE(run.result, result);
    QCOMPARE(run.shown, QStringList{dialog});
    QCOMPARE(isUnlocked(kBox), !locked);
    // Only a completed lock writes the notification file; declining writes none.
    QCOMPARE(notified(), locked);
    // Locked: no plaintext left behind. Not locked: every file still there.
    QCOMPARE(QFile::exists(dir + QStringLiteral("/a.txt")), !locked);
    QCOMPARE(QFile::exists(dir + QStringLiteral("/sub/b.txt")), !locked);
    if (held)
        QCOMPARE(holder.waitForDeath(locked ? 5000 : 0), locked);
}

void TestLockBoxOprInLoriat::unlockFailureIsAFailure_data()
{
    QTest::addColumn<bool>("kistsm");
    QTest::newRow("library") << false;
    QTest::newRow("kistsm") << true;
}

void TestLockBoxOprInLoriat::unlockFailureIsAFailure()
{
    QFETCH(bool, kistsm);
    // The socket file inside the box makes the lock fail while the box stays as it was.
    SocketInBox socket(boxPath(kBox));
    QVERIFY(socket.isBound());
    const Run run = runLock(kBox, Answer::Enforce, kistsm);
    // Every window hears of it and reloads, yet the owner must not read
    // "locked".
    QCOMPARE(run.result, int(Box::CLockBoxOprInLoriat::eFailed));
    // The other windows are notified even though the lock failed.
    QVERIFY(notified());
    QVERIFY(isUnlocked(kBox));
    QVERIFY(QFile::exists(boxPath(kBox) + QStringLiteral("/a.txt")));
}

void TestLockBoxOprInLoriat::unknownBoxLocksNothing()
{
    // An unknown box fails at once: no dialog is shown and no notification is written.
    const Run run = runLock(QStringLiteral("nosuchbox"), Answer::Enforce);
    QCOMPARE(run.result, int(Box::CLockBoxOprInLoriat::eFailed));
    QCOMPARE(run.shown, QStringList());
    QVERIFY(!QFile::exists(kWatcher));
}

void TestLockBoxOprInLoriat::closesTheBoxWindows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << kBox;
    // Names with quotes, semicolons, spaces and pattern signs. If any part were run as a command,
    // a file named pwned would appear under the working directory, the home directory or /tmp,
    // which noFileNamed checks.
    QTest::newRow("shell signs") << QStringLiteral("a b'c;touch pwned");
    QTest::newRow("quote breaking out") << QStringLiteral("a b';touch pwned;'");
    QTest::newRow("pattern signs") << QStringLiteral("x.(y)*$(touch pwned)");
}

void TestLockBoxOprInLoriat::closesTheBoxWindows()
{
    QFETCH(QString, name);
    if (name != kBox)
        QVERIFY(BoxFixture::createEncrypted(name, true));
    WindowClient exact;
    WindowClient longer;
    QVERIFY(exact.start(name));
    // This title starts with the box name but is longer; only the window titled exactly with the
    // name may be closed.
    QVERIFY(longer.start(name + QStringLiteral(" - notes")));

    // Windows close before the user is asked, so cancelling keeps them shut.
    const Run run = runLock(name, Answer::Cancel);
    // Nothing holds files in the box, so the plain warning is the only dialog.
    QCOMPARE(run.shown, QStringList{QStringLiteral("QMessageBox")});

    // The program was asked, not destroyed under: it ends by itself, cleanly.
    // The dialog's event loop may have seen it end already, and
    // waitForFinished() is false for a process that has.
    QVERIFY(exact.m_process.state() == QProcess::NotRunning || exact.m_process.waitForFinished(10000));
    QCOMPARE(exact.m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(exact.m_process.exitCode(), 0);
    // The helper prints "closing" when it is asked to close its window.
    QCOMPARE(exact.m_process.readAll().trimmed(), QByteArray("closing"));
    // The window with the longer title is left open.
    QCOMPARE(longer.m_process.state(), QProcess::Running);
    QVERIFY(isUnlocked(name));

    QVERIFY(noFileNamed(QStringLiteral("pwned"), {m_scratch, QDir::homePath(), QStringLiteral("/tmp")}));
    if (name != kBox)
        BoxFixture::remove(name);
}

void TestLockBoxOprInLoriat::missingWindowToolLocksAllTheSame()
{
    // A path that does not exist, so no window tool can run.
    qputenv("SAFEDESK_XDOTOOL", QFile::encodeName(QDir::homePath() + QStringLiteral("/no/xdotool")));
    WindowClient client;
    QVERIFY(client.start(kBox));
    const Run run = runLock(kBox, Answer::Enforce);
    QCOMPARE(run.result, int(Box::CLockBoxOprInLoriat::eDone));
    QVERIFY(!isUnlocked(kBox));
    // The window is not closed, since the helper is still running after 300 ms, but the lock
    // itself succeeds.
    QVERIFY(!client.m_process.waitForFinished(300));
    QCOMPARE(client.m_process.state(), QProcess::Running);
}

// Run alone, on a bus without wardend (tst_lockboxoprinloriat_nodaemon).
void TestLockBoxOprInLoriat::daemonUnreachable()
{
    // The test needs this variable to be unset, as it is on a bus without wardend.
    QVERIFY2(qEnvironmentVariableIsEmpty("SAFEDESK_WARDEND_LOG"), "run on a bus without wardend");
    const Run run = runLock(kBox, Answer::Enforce);
    // Without the daemon the operation fails before any dialog, leaves the box unlocked and writes
    // no notification.
    QCOMPARE(run.result, int(Box::CLockBoxOprInLoriat::eFailed));
    QCOMPARE(run.shown, QStringList());
    QVERIFY(isUnlocked(kBox));
    QVERIFY(!QFile::exists(kWatcher));
}

QTEST_MAIN(TestLockBoxOprInLoriat)
#include "tst_lockboxoprinloriat.moc"
