// SPDX-License-Identifier: GPL-3.0-or-later
// wardend as a desktop user meets it: started as root by the harness on the
// private system bus, called from the test account, with real processes
// holding real files.
#include <QtDBus>
#include <QtTest>

#include "BoxFileTypes.h"
#include "DaemonLog.h"
#include "FileHolder.h"
#include "TestEnv.h"

#include <memory>

namespace {

// Service name, object path and interface of wardend on the system bus, used by every call below.
const QString kService = QStringLiteral("com.ondrel.vaultry");
const QString kPath = QStringLiteral("/logfile");
const QString kInterface = QStringLiteral("com.ondrel.vaultry");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// Blocks up to 30 seconds; a timeout comes back as an error message, so checks on the reply type
// fail instead of hanging.
QDBusMessage callDaemon(const QString &method, const QVariantList &args)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    msg.setArguments(args);
    return QDBusConnection::systemBus().call(msg, QDBus::Block, 30000);
}

// The reply's file list, or the error name when there was no list.
QStringList filesIn(const QDBusMessage &reply, int *result = nullptr)
{
    // A well-formed reply carries two arguments, the int result and the file list; anything else
    // becomes a one-item list holding the error name, which cannot equal any expected list and so
    // shows in the QCOMPARE output.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {QStringLiteral("unexpected reply: ") + reply.errorName()};
    // The result is written only for a well-formed reply; callers preset it to 42 so an untouched
    // value stands out.
    if (result)
        *result = reply.arguments().at(0).toInt();
    QStringList files;
    for (const BoxFileItem &item : qdbus_cast<CBoxFileList>(reply.arguments().at(1))) {
        // Each item's file path and display path must be equal; a mismatch returns a marker list
        // instead of the files.
        if (item.strFilePath != item.strDisplayPath)
            return {QStringLiteral("members differ: ") + item.strFilePath + QLatin1Char('|') + item.strDisplayPath};
        files << item.strFilePath;
    }
    return files;
}

// Creates the parent folders first, then creates or truncates the file; it is closed when f goes
// out of scope.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

QRegularExpression tickOf(const QString &user)
{
    // The daemon's line for each timer tick of one user, with the user name escaped and the two
    // spaces as the daemon writes them; the counter is captured.
    return QRegularExpression(QStringLiteral("^Enter timeout processing function\\. username = %1  m_nTimer = (\\d+)$")
                                  .arg(QRegularExpression::escape(user)));
}

// Reports a passed authentication for user, the log's mark set before it.
bool reportPassed(const QString &user, DaemonLog &log)
{
    // The mark is set before the call so that only lines written afterwards are waited for.
    log.mark();
    return callDaemon(QStringLiteral("set_certificationPassed"), {user}).type() == QDBusMessage::ReplyMessage;
}

// Changes the interval and leaves the log's mark right after the change.
bool changeInterval(const QString &user, int interval, DaemonLog &log)
{
    log.mark();
    // A reply without arguments gives an invalid QVariant, which differs from QVariant(0) and so
    // also fails.
    if (callDaemon(QStringLiteral("set_certificationInterval"), {user, interval}).arguments().value(0) != QVariant(0))
        return false;
    // An empty path makes the daemon write a known log line; waiting for it places that line after
    // everything the interval change wrote, which is where the mark is left.
    callDaemon(QStringLiteral("get_allRunFileList"), {QString()});
    return log.waitForLine(QRegularExpression(QStringLiteral("^Lsof函数参数为空$")), 5000);
}

} // namespace

class TestWardend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void scan_data();
    void scan();
    void emptyPathIsLogged();
    void killOwnHolders();
    void accessDenied_data();
    void accessDenied();
    void certification();
    void certificationTicks_data();
    void certificationTicks();
    void certificationLoweredBelowCount();
    void foreignNameRefused_data();
    void foreignNameRefused();
    void refusedNamesMakeNoTracker();

private:
    // Lives for the whole run; all fixture folders and files are created inside it.
    QTemporaryDir m_tmp{QStringLiteral("/tmp/wardend-XXXXXX")};
    QString m_box;
    // Path relative to m_box: three 100-character folder and file names plus ".txt", 306
    // characters in all, so the absolute path is far beyond 255 bytes.
    QString m_longName;
    // Kept for the whole run, so the fixture's files stay open through every test function.
    std::vector<std::unique_ptr<FileHolder>> m_holders;
};

void TestWardend::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The log checks read the file this variable names, which only the harness sets.
    QVERIFY2(!qEnvironmentVariableIsEmpty("SAFEDESK_WARDEND_LOG"), "run through the harness with wardend");
    // Needed before any reply is cast to CBoxFileList in filesIn.
    register_boxFileTypes();

    // A box, a sibling whose name starts with the box's, a file whose path
    // repeats the box path further down, and one whose link target is far
    // longer than 255 bytes.
    m_box = m_tmp.filePath(QStringLiteral("box"));
    m_longName = QStringLiteral("%1/%2/%3.txt").arg(QString(100, QLatin1Char('d')), QString(100, QLatin1Char('e')),
                                                    QString(100, QLatin1Char('f')));
    // "nest" followed by the absolute box path, for example nest/tmp/wardend-abc123/box/deep.txt,
    // so the box path appears again deep inside the box.
    const QString nested = QStringLiteral("nest") + m_box + QStringLiteral("/deep.txt");
    for (const QString &rel : {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"), nested, m_longName})
        QVERIFY(touch(m_box + QLatin1Char('/') + rel));
    QVERIFY(touch(m_tmp.filePath(QStringLiteral("box-old/c.txt"))));
    QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("empty"))));

    // a.txt is held by two processes and twice by one of them.
    const QList<QPair<QStringList, int>> holders{
        {{m_box + QStringLiteral("/a.txt"), m_box + QStringLiteral("/sub/b.txt")}, 2},
        {{m_box + QStringLiteral("/a.txt"), m_box + QLatin1Char('/') + nested}, 1},
        {{m_box, m_tmp.filePath(QStringLiteral("box-old/c.txt")), m_box + QLatin1Char('/') + m_longName}, 1},
    };
    for (const auto &h : holders) {
        m_holders.push_back(std::make_unique<FileHolder>());
        // The second value is how many times the holder opens each file: the first holder opens
        // a.txt twice, and the third holds the box folder itself, which must never be listed.
        QVERIFY(m_holders.back()->start(h.first, h.second));
    }
}

void TestWardend::scan_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("files");

    const QString nested = QStringLiteral("nest") + m_box + QStringLiteral("/deep.txt");
    // Expected paths are relative to the queried folder; a.txt is held three times by two
    // processes but must appear once.
    QTest::newRow("box: each file once, no sibling, not the box itself")
        << m_box << 0 << QStringList{"a.txt", "sub/b.txt", nested, m_longName};
    QTest::newRow("sibling with the box's name as prefix")
        << m_tmp.filePath(QStringLiteral("box-old")) << 0 << QStringList{"c.txt"};
    // The daemon compares against the path as given, so a trailing slash finds nothing and still
    // answers 0.
    QTest::newRow("trailing slash matches nothing") << m_box + QLatin1Char('/') << 0 << QStringList{};
    QTest::newRow("nothing held") << m_tmp.filePath(QStringLiteral("empty")) << 0 << QStringList{};
    // An empty path answers -1 with an empty list.
    QTest::newRow("empty path") << QString() << -1 << QStringList{};
}

void TestWardend::scan()
{
    QFETCH(QString, path);
    QFETCH(int, result);
    QFETCH(QStringList, files);

    // Preset so a reply that never sets it fails the comparison.
    int got = 42;
    QStringList listed = filesIn(callDaemon(QStringLiteral("get_allRunFileList"), {path}), &got);
    QCOMPARE(got, result);
    // First-seen order follows /proc, so only duplicates and membership are
    // checked here.
    QCOMPARE(listed.size(), QSet<QString>(listed.cbegin(), listed.cend()).size());
    std::sort(listed.begin(), listed.end());
    std::sort(files.begin(), files.end());
    QCOMPARE(listed, files);
}

void TestWardend::emptyPathIsLogged()
{
    DaemonLog log;
    QVERIFY(log.isOpen());
    log.mark();
    // Kill with an empty path: a normal reply carrying -1, two known log lines, and no process
    // ended.
    const QDBusMessage reply = callDaemon(QStringLiteral("kill_allProcessSignal"), {QString()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).toInt(), -1);
    QVERIFY(log.waitForLine(QRegularExpression(QStringLiteral("^Lsof函数参数为空$")), 5000));
    QVERIFY(log.waitForLine(QRegularExpression(QStringLiteral("^get_allFileStatus error\\.$")), 5000));
    // Every fixture holder must survive the refused kill.
    for (const auto &holder : m_holders)
        QVERIFY(holder->isAlive());
}

void TestWardend::killOwnHolders()
{
    const QString box = m_tmp.filePath(QStringLiteral("killbox"));
    QVERIFY(touch(box + QStringLiteral("/one")));
    QVERIFY(touch(box + QStringLiteral("/two")));
    // first holds one file, second holds both three times each, and outside holds only the killbox
    // folder itself plus a file of the other box.
    FileHolder first, second, outside;
    QVERIFY(first.start({box + QStringLiteral("/one")}));
    QVERIFY(second.start({box + QStringLiteral("/one"), box + QStringLiteral("/two")}, 3));
    QVERIFY(outside.start({box, m_box + QStringLiteral("/a.txt")}));

    const QDBusMessage reply = callDaemon(QStringLiteral("kill_allProcessSignal"), {box});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).toInt(), 0);
    QVERIFY(first.waitForDeath(10000));
    QVERIFY(second.waitForDeath(10000));
    // Holding the box folder itself is not holding a file inside it, so outside is spared.
    QVERIFY(outside.isAlive());

    int result = 42;
    // After the kill nothing in killbox is held, and the scan answers 0 with an empty list.
    QCOMPARE(filesIn(callDaemon(QStringLiteral("get_allRunFileList"), {box}), &result), QStringList{});
    QCOMPARE(result, 0);
}

void TestWardend::accessDenied_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("held");

    // Each row holds a file that the refused path would otherwise reach.
    const QString ownFile = m_tmp.filePath(QStringLiteral("plain-file"));
    QVERIFY(touch(ownFile));
    // The folder of the test binary, which the harness's root-started setup leaves owned by
    // another user.
    const QString rootDir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    QTest::newRow("directory of another user") << rootDir << QCoreApplication::applicationFilePath();
    QTest::newRow("the root directory") << QStringLiteral("/") << QCoreApplication::applicationFilePath();
    // Relative: the daemon does not resolve it against any working directory.
    QTest::newRow("relative path") << QStringLiteral("box") << m_box + QStringLiteral("/a.txt");
    QTest::newRow("not a directory") << ownFile << ownFile;
    QTest::newRow("missing") << m_tmp.filePath(QStringLiteral("missing")) << ownFile;
    // Starts in the account's own box, climbs three levels to the root with "..", then goes down
    // into rootDir; it must be refused, not resolved.
    QTest::newRow("own box, then up and out") << m_box + QStringLiteral("/../../..") + rootDir
                                             << QCoreApplication::applicationFilePath();
    // A single path component of 102400 characters after the slash.
    QTest::newRow("100 KiB") << QLatin1Char('/') + QString(100 * 1024, QLatin1Char('x')) << ownFile;
}

void TestWardend::accessDenied()
{
    QFETCH(QString, path);
    QFETCH(QString, held);

    FileHolder holder;
    QVERIFY(holder.start({held}));
    // Both the scan and the kill must be refused for the same path.
    for (const char *method : {"get_allRunFileList", "kill_allProcessSignal"}) {
        const QDBusMessage reply = callDaemon(QLatin1String(method), {path});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), kAccessDenied);
    }
    // Still alive after 200 ms, so the refused kill sent nothing to the holder.
    QVERIFY(!holder.waitForDeath(200));
    QVERIFY(holder.isAlive());

    // The daemon keeps serving.
    int result = 42;
    // A refusal must not stop the daemon: an ordinary scan still answers afterwards.
    QCOMPARE(filesIn(callDaemon(QStringLiteral("get_allRunFileList"), {m_tmp.filePath(QStringLiteral("box-old"))}),
                     &result),
             QStringList{"c.txt"});
    QCOMPARE(result, 0);
}

void TestWardend::certification()
{
    // The account running the test, the only name the daemon accepts from it.
    const QString me = TestEnv::runUser();
    auto required = [&] { return callDaemon(QStringLiteral("is_certificationRequired"), {me}).arguments().value(0); };

    // The first mention creates the tracker: required, 600 seconds.
    QCOMPARE(required(), QVariant(true));
    // The default interval is 600 seconds.
    QCOMPARE(callDaemon(QStringLiteral("get_certificationInterval"), {me}).arguments().value(0), QVariant(600));

    // Setting the interval while required makes nobody valid.
    QCOMPARE(callDaemon(QStringLiteral("set_certificationInterval"), {me, 3}).arguments().value(0), QVariant(0));
    QCOMPARE(callDaemon(QStringLiteral("get_certificationInterval"), {me}).arguments().value(0), QVariant(3));
    QCOMPARE(required(), QVariant(true));

    // Passed: valid until the third tick, which is the only one logged.
    DaemonLog log;
    // Two readers: log is waited on for lines, whole is read as text since its own mark.
    DaemonLog whole;
    QVERIFY(log.isOpen());
    QVERIFY(reportPassed(me, log));
    // whole is marked after the pass is reported, so it counts only the ticks that follow.
    whole.mark();
    QCOMPARE(required(), QVariant(false));
    // With an interval of 3, the one logged tick is the third, and after it the account is
    // required again.
    QVERIFY(log.waitForLine(tickOf(me), 5000));
    QCOMPARE(required(), QVariant(true));
    // Another tick passes while nothing changes: no line for it.
    QTest::qWait(1500);
    const QString text = QString::fromUtf8(whole.sinceMark());
    QCOMPARE(text.count(QStringLiteral("username = %1  m_nTimer").arg(me)), 1);
    // The one line carries m_nTimer = 3, the tick that ended validity.
    QVERIFY(text.contains(QStringLiteral("username = %1  m_nTimer = 3\n").arg(me)));
}

void TestWardend::certificationTicks_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("1") << 1;
    // 1, 0 and a negative interval must all end validity at the first tick after the pass.
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -7;
}

void TestWardend::certificationTicks()
{
    QFETCH(int, interval);
    const QString me = TestEnv::runUser();
    DaemonLog log;
    QVERIFY(log.isOpen());

    QVERIFY(changeInterval(me, interval, log));
    QVERIFY(reportPassed(me, log));
    // Cleared at the very next tick.
    QVERIFY(log.waitForLine(tickOf(me), 2500));
    QCOMPARE(callDaemon(QStringLiteral("is_certificationRequired"), {me}).arguments().value(0), QVariant(true));
}

void TestWardend::certificationLoweredBelowCount()
{
    const QString me = TestEnv::runUser();
    DaemonLog log;
    QVERIFY(log.isOpen());
    auto required = [&] { return callDaemon(QStringLiteral("is_certificationRequired"), {me}).arguments().value(0); };

    QVERIFY(changeInterval(me, 600, log));
    QVERIFY(reportPassed(me, log));
    // Ticks are no longer logged while nothing changes: let at least two pass.
    QTest::qWait(2500);
    QCOMPARE(required(), QVariant(false));

    // The count now is at least 2: an interval of 2 ends it at the next tick.
    QVERIFY(changeInterval(me, 2, log));
    QVERIFY(log.waitForLine(tickOf(me), 2500));
    QCOMPARE(required(), QVariant(true));
}

void TestWardend::foreignNameRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");

    // A name that is not the calling account's.
    const QString other = QStringLiteral("wardend-test-stranger");
    QTest::newRow("is_certificationRequired") << "is_certificationRequired" << QVariantList{other};
    QTest::newRow("set_certificationInterval") << "set_certificationInterval" << QVariantList{other, 5};
    QTest::newRow("get_certificationInterval") << "get_certificationInterval" << QVariantList{other};
    QTest::newRow("set_certificationPassed") << "set_certificationPassed" << QVariantList{other};
    QTest::newRow("root") << "set_certificationPassed" << QVariantList{QStringLiteral("root")};
    // Refused like any foreign name, not treated as the caller's.
    QTest::newRow("empty name") << "is_certificationRequired" << QVariantList{QString()};
}

void TestWardend::foreignNameRefused()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);

    const QDBusMessage reply = callDaemon(method, args);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The error name must be AccessDenied, not any other failure.
    QCOMPARE(reply.errorName(), kAccessDenied);
}

void TestWardend::refusedNamesMakeNoTracker()
{
    const QString me = TestEnv::runUser();
    DaemonLog whole;
    QVERIFY(whole.isOpen());
    // A normal reply for the account's own name.
    QCOMPARE(callDaemon(QStringLiteral("get_certificationInterval"), {me}).type(), QDBusMessage::ReplyMessage);
    const QString text = QString::fromUtf8(whole.sinceMark());
    // The account's own tracker creation is logged; none may be logged for the stranger, root or
    // the empty name.
    QVERIFY(text.contains(QStringLiteral("tracker created. username = %1\n").arg(me)));
    for (const QString &name : {QStringLiteral("wardend-test-stranger"), QStringLiteral("root"), QString()})
        QVERIFY2(!text.contains(QStringLiteral("tracker created. username = %1\n").arg(name)), qPrintable(name));
}

// Needs no GUI: only bus calls, files and helper processes.
QTEST_GUILESS_MAIN(TestWardend)
#include "tst_wardend.moc"
