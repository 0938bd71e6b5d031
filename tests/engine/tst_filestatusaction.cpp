// SPDX-License-Identifier: GPL-3.0-or-later
// libvaultry's client of wardend, against the real daemon on the private
// system bus (tst_filestatusaction) and with no daemon at all
// (tst_filestatusaction_nodaemon runs the same program on a bare bus).
#include <QtDBus>
#include <QtTest>

#include "FileHolder.h"
#include "FileStatusAction.h"
#include "OpenFileInterface.h"
#include "SFileRules.h"

namespace {

// Asks the system bus whether the service name has an owner. A failed reply counts as not running.
bool daemonRunning()
{
    const QDBusReply<bool> owned =
        QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("com.ondrel.vaultry"));
    return owned.isValid() && owned.value();
}

// A one-item list the calls under test receive. Comparing it afterwards shows whether a failing
// call left it alone.
const CBoxFileList kSentinel{{QStringLiteral("left/alone"), QStringLiteral("left alone")}};

// Creates the missing parent directories, then returns true once the file opens for writing, which
// leaves it existing.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

// QSKIP has to be in the test function itself.
#define NEED_DAEMON(running)                                                                                \
    if (daemonRunning() != (running))                                                                       \
    QSKIP((running) ? "needs wardend: see tst_filestatusaction" : "needs a bus without wardend: see tst_filestatusaction_nodaemon")

class TestFileStatusAction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void wireTypes_data();
    void wireTypes();
    void daemonAbsent();
    void daemonAnswersMinusOne();
    void listsHeldFiles();
    void refusalIsAFailure();
    void killsHolders();
    void oneProxy();

private:
    // A directory under /tmp with a random suffix, removed along with the test object.
    QTemporaryDir m_tmp{QStringLiteral("/tmp/filestatus-XXXXXX")};
};

void TestFileStatusAction::initTestCase()
{
    QVERIFY(QDBusConnection::systemBus().isConnected());
    QVERIFY(m_tmp.isValid());
}

void TestFileStatusAction::wireTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("signature");
    QTest::newRow("BoxFileItem") << "BoxFileItem" << "(ss)";
    QTest::newRow("CBoxFileList") << "CBoxFileList" << "a(ss)";
    QTest::newRow("SFileRules") << "SFileRules" << "(a(ss))";
}

void TestFileStatusAction::wireTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, signature);
    // Called only so that the types get registered.
    get_openFileInterface(); // registers the types
    // Each name must resolve to a registered meta type whose D-Bus signature matches the data row.
    // For example, SFileRules is a struct holding an array of string pairs.
    const int id = QMetaType::type(name.toLatin1().constData());
    QVERIFY2(id != QMetaType::UnknownType, qPrintable(name));
    QCOMPARE(QString::fromLatin1(QDBusMetaType::typeToSignature(id)), signature);
}

void TestFileStatusAction::daemonAbsent()
{
    NEED_DAEMON(false);
    CBoxFileList list = kSentinel;
    // Without the daemon both calls return -1, and the list is left exactly as it was.
    QCOMPARE(get_fileOpenList(m_tmp.path(), list), -1);
    QCOMPARE(list, kSentinel);
    QCOMPARE(list.first().strDisplayPath, kSentinel.first().strDisplayPath);
    QCOMPARE(kill_boxOpenFile(m_tmp.path()), -1);
}

void TestFileStatusAction::daemonAnswersMinusOne()
{
    NEED_DAEMON(true);
    // An empty path makes the daemon answer -1 and an empty list: an
    // answer all the same.
    CBoxFileList list = kSentinel;
    QCOMPARE(get_fileOpenList(QString(), list), 0);
    QVERIFY(list.isEmpty());
    // The kill call also counts the daemon's answer as success.
    QCOMPARE(kill_boxOpenFile(QString()), 0);
}

void TestFileStatusAction::listsHeldFiles()
{
    NEED_DAEMON(true);
    const QString box = m_tmp.filePath(QStringLiteral("listbox"));
    QVERIFY(touch(box + QStringLiteral("/doc.txt")));
    QVERIFY(touch(box + QStringLiteral("/dir/.~lock.doc#")));
    FileHolder holder;
    QVERIFY(holder.start({box + QStringLiteral("/doc.txt"), box + QStringLiteral("/dir/.~lock.doc#")}, 2));

    CBoxFileList list = kSentinel;
    QCOMPARE(get_fileOpenList(box, list), 0);
    QStringList paths;
    for (const BoxFileItem &item : qAsConst(list)) {
        // Each entry's display path equals its file path and is relative to the box. Sorted, they
        // are "dir/.~lock.doc#" and "doc.txt".
        QCOMPARE(item.strDisplayPath, item.strFilePath);
        paths << item.strFilePath;
    }
    paths.sort();
    QCOMPARE(paths, (QStringList{"dir/.~lock.doc#", "doc.txt"}));
}

void TestFileStatusAction::refusalIsAFailure()
{
    NEED_DAEMON(true);
    FileHolder holder;
    // The holder keeps the test binary open. The binary's directory is not the caller's, so the
    // daemon refuses it.
    QVERIFY(holder.start({QCoreApplication::applicationFilePath()}));
    // Not the caller's directory: the daemon refuses, the client says -1.
    const QString foreign = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    CBoxFileList list = kSentinel;
    QCOMPARE(get_fileOpenList(foreign, list), -1);
    QCOMPARE(list, kSentinel);
    QCOMPARE(kill_boxOpenFile(foreign), -1);
    // The holder is still alive after 200 ms, so the refused kill killed nothing.
    QVERIFY(!holder.waitForDeath(200));
}

void TestFileStatusAction::killsHolders()
{
    NEED_DAEMON(true);
    const QString box = m_tmp.filePath(QStringLiteral("killbox"));
    QVERIFY(touch(box + QStringLiteral("/busy")));
    FileHolder holder;
    QVERIFY(holder.start({box + QStringLiteral("/busy")}));
    // A successful kill makes the holder exit within 10 seconds, and no held files are left
    // afterwards.
    QCOMPARE(kill_boxOpenFile(box), 0);
    QVERIFY(holder.waitForDeath(10000));
    CBoxFileList list = kSentinel;
    QCOMPARE(get_fileOpenList(box, list), 0);
    QVERIFY(list.isEmpty());
}

void TestFileStatusAction::oneProxy()
{
    OpenFileInterface *const first = get_openFileInterface();
    QVERIFY(first);
    // The expected result follows whether the daemon is running, so this function runs in both
    // setups.
    const int expected = daemonRunning() ? 0 : -1;
    for (int i = 0; i < 50; ++i) {
        CBoxFileList list;
        QCOMPARE(get_fileOpenList(m_tmp.path(), list), expected);
        // Each of the 50 calls reuses the first proxy instead of making a new one.
        QCOMPARE(get_openFileInterface(), first);
    }
    // The one proxy targets that service on the system bus, with a 30000 ms call timeout and no
    // parent.
    QCOMPARE(first->service(), QStringLiteral("com.ondrel.vaultry"));
    QCOMPARE(first->path(), QStringLiteral("/logfile"));
    QCOMPARE(first->interface(), QStringLiteral("com.ondrel.vaultry"));
    QCOMPARE(first->connection().name(), QDBusConnection::systemBus().name());
    QCOMPARE(first->timeout(), 30000);
    QVERIFY(!first->parent());
}

QTEST_GUILESS_MAIN(TestFileStatusAction)
#include "tst_filestatusaction.moc"
