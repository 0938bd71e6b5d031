// SPDX-License-Identifier: GPL-3.0-or-later
// wardend between two unprivileged accounts that do not trust each other:
// each may be hostile, and neither may take the daemon away from the other
// or learn from it what it could not see itself. Runs as root to set the
// scene; every call is made as one of the accounts (wardend-caller under
// setpriv).
#include <QtDBus>
#include <QtTest>

#include "BoxFileTypes.h"
#include "DaemonLog.h"
#include "FileHolder.h"
#include "TestEnv.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Account
{
    QString name;
    uint uid = 0;
    uint gid = 0;
    QStringList setpriv() const
    {
        return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                QStringLiteral("--init-groups")};
    }
};

bool lookUp(const QString &name, Account &account)
{
    const passwd *pw = ::getpwnam(name.toLocal8Bit().constData());
    if (!pw)
        return false;
    account = Account{name, pw->pw_uid, pw->pw_gid};
    return true;
}

// What wardend-caller printed: the first line split into words, the
// remaining lines (percent-encoded file names) decoded.
struct Answer
{
    QStringList words;
    QStringList files;
    QString word(const QString &key) const { return words.value(words.indexOf(key) + 1); }
    bool isError(const char *name) const
    {
        return words.value(0) == QLatin1String("error") && words.value(1) == QLatin1String(name);
    }
};

bool makeDir(const QString &path, mode_t mode, const Account &owner)
{
    const QByteArray p = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chmod(p.constData(), mode) == 0 && ::chown(p.constData(), owner.uid, owner.gid) == 0;
}

bool makeFile(const QString &path, const Account &owner)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    const QByteArray p = QFile::encodeName(path);
    return ::chmod(p.constData(), 0644) == 0 && ::chown(p.constData(), owner.uid, owner.gid) == 0;
}

// Folders below `base`, `depth` of them with 250-character names and one
// of 60 below those, with a file at the bottom, made step by step, as the
// whole path is too long for one call. Returns the path.
QString makeDeepDir(const QString &base, int depth, const Account &owner)
{
    QString path = base;
    int dir = ::open(QFile::encodeName(base).constData(), O_PATH | O_DIRECTORY);
    for (int i = 0; i <= depth && dir >= 0; ++i) {
        // The last one shorter, so that the path within the box still fits.
        const QByteArray name(i < depth ? 250 : 60, char('a' + i % 26));
        if (::mkdirat(dir, name.constData(), 0755) != 0 || ::fchownat(dir, name.constData(), owner.uid, owner.gid, 0) != 0)
            return {};
        const int next = ::openat(dir, name.constData(), O_PATH | O_DIRECTORY);
        ::close(dir);
        dir = next;
        path += QLatin1Char('/') + QString::fromLatin1(name);
    }
    if (dir < 0)
        return {};
    // One file at the bottom, to be held.
    const int fd = ::openat(dir, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::fchown(fd, owner.uid, owner.gid) == 0;
    if (fd >= 0)
        ::close(fd);
    ::close(dir);
    return ok ? path : QString();
}

const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

} // namespace

class TestWardendAccounts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void forgedLogLine();
    void refusalsAreRateLimited();
    void hugeReplyIsCut();
    void floodDoesNotStarveOthers();
    void hungPathIsRefused();
    void dotDotRevealsNothing();
    void privateFolderStaysPrivate();
    void otherMountNamespaceNotCounted();
    void holderKinds_data();
    void holderKinds();
    void idleTrackersAreDropped();
    void sandboxedDaemon();

private:
    Answer run(const Account &who, const QStringList &args, int timeoutMs = 60000);
    QProcess *start(const Account &who, const QStringList &args);
    QString dir(const QString &name) const { return m_tmp.filePath(name); }

    QTemporaryDir m_tmp{QStringLiteral("/tmp/wardend-accounts-XXXXXX")};
    Account m_a;
    Account m_b;
    QString m_caller;
    QString m_busAddress; // when set, the callers use this bus
};

void TestWardendAccounts::initTestCase()
{
    if (!TestEnv::isRoot())
        QSKIP("needs root to act as two accounts");
    QVERIFY2(lookUp(TestEnv::testUser(), m_a), "scripts/run-tests creates the test accounts");
    QVERIFY2(lookUp(TestEnv::secondUser(), m_b), "scripts/run-tests creates the test accounts");
    QVERIFY(m_tmp.isValid());
    QVERIFY(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755) == 0);
    m_caller = QStringLiteral(WARDEND_CALLER);
    register_boxFileTypes();
}

QProcess *TestWardendAccounts::start(const Account &who, const QStringList &args)
{
    auto *p = new QProcess(this);
    if (!m_busAddress.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_busAddress);
        p->setProcessEnvironment(env);
    }
    p->start(QStringLiteral("setpriv"), who.setpriv() + QStringList{QStringLiteral("--"), m_caller} + args);
    return p;
}

Answer TestWardendAccounts::run(const Account &who, const QStringList &args, int timeoutMs)
{
    QProcess *p = start(who, args);
    Answer answer;
    if (!p->waitForFinished(timeoutMs)) {
        p->kill();
        p->waitForFinished();
        answer.words << QStringLiteral("no-answer");
    } else {
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        answer.words = QString::fromUtf8(lines.value(0)).split(QLatin1Char(' '));
        for (int i = 1; i < lines.size(); ++i) {
            if (!lines.at(i).isEmpty())
                answer.files << QString::fromUtf8(QByteArray::fromPercentEncoding(lines.at(i)));
        }
    }
    p->deleteLater();
    return answer;
}

void TestWardendAccounts::hugeReplyIsCut()
{
    // 5,000 held files with 4,000-byte paths: a 40 MB list, over the bus's
    // 32 MiB message limit.
    QString deep = dir(QStringLiteral("huge/box"));
    QVERIFY(makeDir(deep, 0755, m_a));
    const QString box = deep;
    for (int i = 0; i < 15; ++i)
        deep += QLatin1Char('/') + QString(250, QLatin1Char('a' + i));
    QVERIFY(QDir().mkpath(deep));
    for (int i = 0; i < 5000; ++i)
        QVERIFY(makeFile(deep + QStringLiteral("/file-%1").arg(i, 5, 10, QLatin1Char('0')), m_a));
    QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(m_a.uid).arg(m_a.gid), box}), 0);
    FileHolder holder;
    QVERIFY(holder.start({QStringLiteral("dir:") + deep}, 1, m_a.setpriv()));

    const Answer cut = run(m_a, {QStringLiteral("list"), box});
    QCOMPARE(cut.word(QStringLiteral("result")), QStringLiteral("1"));
    QVERIFY(cut.files.size() > 1000);
    QVERIFY(cut.files.size() < 5000);
    // Still on the bus, for everyone.
    QVERIFY(makeDir(dir(QStringLiteral("huge/other")), 0755, m_b));
    QCOMPARE(run(m_b, {QStringLiteral("list"), dir(QStringLiteral("huge/other"))}).word(QStringLiteral("result")),
             QStringLiteral("0"));
    // The kill is not cut.
    QCOMPARE(run(m_a, {QStringLiteral("kill"), box}).word(QStringLiteral("result")), QStringLiteral("0"));
    QVERIFY(holder.waitForDeath(10000));
}

void TestWardendAccounts::floodDoesNotStarveOthers()
{
    // B runs 4,000 processes (10,000 take too long to start and walk on a
    // busy two-core machine; 4,000 show the fault as well) and keeps 2 x 128
    // calls in flight. A's call then takes about as long as without the
    // flood: one walk to wait for and one of its own (before: B's 256 walks
    // one after the other, past the client's timeout). The bound is
    // relative, as the machine may be busy: at most 4 times A's call
    // without the flood, plus 2 s.
    constexpr int kProcesses = 4000;
    QVERIFY(makeDir(dir(QStringLiteral("flood/b")), 0755, m_b));
    QVERIFY(makeFile(dir(QStringLiteral("flood/b/x")), m_b));
    QVERIFY(makeDir(dir(QStringLiteral("flood/a")), 0755, m_a));
    QVERIFY(makeFile(dir(QStringLiteral("flood/a/mine")), m_a));
    FileHolder many;
    QVERIFY(many.start({dir(QStringLiteral("flood/b/x")), QStringLiteral("fork:%1").arg(kProcesses)}, 1, m_b.setpriv()));
    FileHolder mine;
    QVERIFY(mine.start({dir(QStringLiteral("flood/a/mine"))}, 1, m_a.setpriv()));
    const Answer quiet = run(m_a, {QStringLiteral("list"), dir(QStringLiteral("flood/a"))});
    QCOMPARE(quiet.files, QStringList{"mine"});
    const int bound = 4 * quiet.word(QStringLiteral("ms")).toInt() + 2000;

    QProcess *flood1 = start(m_b, {QStringLiteral("flood"), QStringLiteral("128"), dir(QStringLiteral("flood/b"))});
    QProcess *flood2 = start(m_b, {QStringLiteral("flood"), QStringLiteral("128"), dir(QStringLiteral("flood/b"))});
    QVERIFY(flood1->waitForStarted() && flood2->waitForStarted());
    QTest::qWait(300); // let the flood get going
    // Certification calls do not wait for walks at all.
    const Answer cert = run(m_a, {QStringLiteral("cert"), m_a.name});
    QCOMPARE(cert.word(QStringLiteral("result")), QStringLiteral("true"));
    QVERIFY2(cert.word(QStringLiteral("ms")).toInt() < bound, qPrintable(cert.word(QStringLiteral("ms"))));
    const Answer a = run(m_a, {QStringLiteral("list"), dir(QStringLiteral("flood/a"))});
    QCOMPARE(a.word(QStringLiteral("result")), QStringLiteral("0"));
    QCOMPARE(a.files, QStringList{"mine"});
    qInfo("the other account's call took %s ms, %s ms without the flood", qPrintable(a.word(QStringLiteral("ms"))),
          qPrintable(quiet.word(QStringLiteral("ms"))));
    QVERIFY2(a.word(QStringLiteral("ms")).toInt() < bound, qPrintable(a.word(QStringLiteral("ms"))));

    for (QProcess *flood : {flood1, flood2})
        QVERIFY(flood->state() == QProcess::NotRunning || flood->waitForFinished(60000));
    const QString out = QString::fromUtf8(flood1->readAllStandardOutput() + flood2->readAllStandardOutput());
    // Beyond its waiting requests, the flooding account is told so.
    QVERIFY2(out.contains(QLatin1String("limits")) && !out.contains(QLatin1String("limits 0 ")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("other 0\nok")), qPrintable(out));
}

void TestWardendAccounts::hungPathIsRefused()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("/dev/fuse is not usable here");
    const QString mnt = dir(QStringLiteral("fuse/mnt"));
    QVERIFY(makeDir(mnt, 0755, m_a));
    QProcess fs;
    fs.start(QStringLiteral(SAFEDESK_HANGFS), {mnt});
    QVERIFY(fs.waitForStarted());
    const auto mounted = [&] {
        QFile info(QStringLiteral("/proc/self/mountinfo"));
        return info.open(QIODevice::ReadOnly) && info.readAll().contains(QFile::encodeName(mnt));
    };
    QTRY_VERIFY_WITH_TIMEOUT(mounted() || fs.state() == QProcess::NotRunning, 10000);
    if (fs.state() == QProcess::NotRunning)
        QSKIP(qPrintable(QStringLiteral("cannot mount a FUSE file system here: ") + fs.readAllStandardError()));

    QVERIFY(makeDir(dir(QStringLiteral("fuse/b")), 0755, m_b));
    QProcess *hung = start(m_a, {QStringLiteral("list"), mnt + QStringLiteral("/hang")});
    QVERIFY(hung->waitForStarted());
    QTest::qWait(300);
    // Others are answered while the path hangs.
    const Answer b = run(m_b, {QStringLiteral("list"), dir(QStringLiteral("fuse/b"))});
    QCOMPARE(b.word(QStringLiteral("result")), QStringLiteral("0"));
    QCOMPARE(hung->state(), QProcess::Running);
    // The hung path is refused once its time is up.
    QVERIFY(hung->waitForFinished(30000));
    QVERIFY2(hung->readAllStandardOutput().startsWith("error " + kAccessDenied.toUtf8()), "hung path not refused");

    // The threads left hanging are bounded per account: past the bound A is
    // told so at once, even for a good path, while B is served as before.
    const Answer many = run(m_a, {QStringLiteral("flood"), QStringLiteral("20"), mnt + QStringLiteral("/hang")});
    QCOMPARE(many.word(QStringLiteral("ok")), QStringLiteral("0"));
    QVERIFY2(many.word(QStringLiteral("limits")).toInt() >= 4, qPrintable(many.words.join(QLatin1Char(' '))));
    QVERIFY(makeDir(dir(QStringLiteral("fuse/a")), 0755, m_a));
    QVERIFY(run(m_a, {QStringLiteral("list"), dir(QStringLiteral("fuse/a"))})
                .isError("org.freedesktop.DBus.Error.LimitsExceeded"));
    QCOMPARE(run(m_b, {QStringLiteral("list"), dir(QStringLiteral("fuse/b"))}).word(QStringLiteral("result")),
             QStringLiteral("0"));

    // Once the file system is gone the threads end, and A is served again.
    fs.kill();
    fs.waitForFinished(5000);
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mnt});
    QTRY_COMPARE_WITH_TIMEOUT(run(m_a, {QStringLiteral("list"), dir(QStringLiteral("fuse/a"))}).word(QStringLiteral("result")),
                              QStringLiteral("0"), 15000);
}

void TestWardendAccounts::dotDotRevealsNothing()
{
    // B's private folder holds "exists"; A must not learn whether it does.
    QVERIFY(makeDir(dir(QStringLiteral("dots/a")), 0755, m_a));
    QVERIFY(makeDir(dir(QStringLiteral("dots/b/exists")), 0700, m_b));
    QVERIFY(::chmod(QFile::encodeName(dir(QStringLiteral("dots/b"))).constData(), 0700) == 0);
    for (const char *name : {"exists", "missing"}) {
        const QString path = dir(QStringLiteral("dots/a/../b/%1/../../a").arg(QLatin1String(name)));
        QVERIFY2(run(m_a, {QStringLiteral("list"), path}).isError("org.freedesktop.DBus.Error.AccessDenied"), name);
    }
}

void TestWardendAccounts::privateFolderStaysPrivate()
{
    // A's directory lets others write; B keeps a file in a folder of its
    // own that A may not enter, and one in a folder A may.
    const QString box = dir(QStringLiteral("private/a"));
    QVERIFY(makeDir(box, 0777, m_a));
    QVERIFY(makeDir(box + QStringLiteral("/hidden"), 0700, m_b));
    QVERIFY(makeFile(box + QStringLiteral("/hidden/secret-name.txt"), m_b));
    QVERIFY(makeDir(box + QStringLiteral("/open"), 0755, m_b));
    QVERIFY(makeFile(box + QStringLiteral("/open/seen.txt"), m_b));
    FileHolder holder;
    QVERIFY(holder.start({box + QStringLiteral("/hidden/secret-name.txt"), box + QStringLiteral("/open/seen.txt")}, 1,
                         m_b.setpriv()));
    const Answer a = run(m_a, {QStringLiteral("list"), box});
    QCOMPARE(a.word(QStringLiteral("result")), QStringLiteral("0"));
    QCOMPARE(a.files, QStringList{"open/seen.txt"});
}

void TestWardendAccounts::otherMountNamespaceNotCounted()
{
    // A file at the same path in another mount namespace is another file.
    const QString box = dir(QStringLiteral("ns/a"));
    QVERIFY(makeDir(box, 0755, m_a));
    QVERIFY(makeDir(box + QStringLiteral("/over"), 0755, m_a));
    QProcess elsewhere;
    const QString script = QStringLiteral("mount -t tmpfs -o mode=0777 none \"$1\" && touch \"$1/planted\" && "
                                          "exec setpriv %1 -- \"$2\" 1 \"$1/planted\"")
                               .arg(m_a.setpriv().join(QLatin1Char(' ')));
    elsewhere.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                                QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                script, QStringLiteral("sh"), box + QStringLiteral("/over"),
                                                QStringLiteral(SAFEDESK_FILEHOLDER)});
    QVERIFY(elsewhere.waitForReadyRead(10000));
    QCOMPARE(elsewhere.readLine().trimmed(), QByteArray("ready"));
    const Answer a = run(m_a, {QStringLiteral("list"), box});
    QCOMPARE(a.words.join(QLatin1Char(' ')).section(QLatin1String(" ms "), 0, 0), QStringLiteral("result 0 files 0"));
    QCOMPARE(a.files, QStringList{});
    elsewhere.kill();
    elsewhere.waitForFinished();
}

void TestWardendAccounts::holderKinds_data()
{
    QTest::addColumn<QString>("box");   // as the caller names it
    QTest::addColumn<QString>("hold");  // the holder's argument
    QTest::addColumn<QString>("listed");

    const QString real = dir(QStringLiteral("kinds/real"));
    QTest::newRow("box under a symlinked parent")
        << dir(QStringLiteral("kinds/link/box1")) << real + QStringLiteral("/box1/file") << "file";
    QTest::newRow("writable shared mapping, descriptor closed")
        << real + QStringLiteral("/box2") << QStringLiteral("map:") + real + QStringLiteral("/box2/file") << "file";
    QTest::newRow("working directory")
        << real + QStringLiteral("/box3") << QStringLiteral("cwd:") + real + QStringLiteral("/box3/sub") << "sub";
    // Past PATH_MAX from /, not quite from the box.
    QString rel;
    for (int i = 0; i < 16; ++i)
        rel += QString(250, QLatin1Char('a' + i)) + QLatin1Char('/');
    rel += QString(60, QLatin1Char('q')) + QLatin1Char('/');
    QTest::newRow("target longer than PATH_MAX")
        << real + QStringLiteral("/box4") << real + QStringLiteral("/box4/") + rel + QStringLiteral("file")
        << rel + QStringLiteral("file");
    QTest::newRow("working directory longer than PATH_MAX")
        << real + QStringLiteral("/box4") << QStringLiteral("cwd:") + real + QStringLiteral("/box4/") + rel.chopped(1)
        << rel.chopped(1);
}

void TestWardendAccounts::holderKinds()
{
    QFETCH(QString, box);
    QFETCH(QString, hold);
    QFETCH(QString, listed);

    const QString real = dir(QStringLiteral("kinds/real"));
    if (!QFileInfo::exists(real)) {
        QVERIFY(makeDir(real, 0755, m_a));
        QVERIFY(QFile::link(real, dir(QStringLiteral("kinds/link"))));
        QVERIFY(makeDir(real + QStringLiteral("/box4"), 0755, m_a));
        QVERIFY(!makeDeepDir(real + QStringLiteral("/box4"), 16, m_a).isEmpty());
        for (const char *b : {"box1", "box2", "box3"}) {
            QVERIFY(makeDir(real + QLatin1Char('/') + QLatin1String(b) + QStringLiteral("/sub"), 0755, m_a));
            QVERIFY(makeDir(real + QLatin1Char('/') + QLatin1String(b), 0755, m_a));
            QVERIFY(makeFile(real + QLatin1Char('/') + QLatin1String(b) + QStringLiteral("/file"), m_a));
            QVERIFY(::chown(QFile::encodeName(real + QLatin1Char('/') + QLatin1String(b) + QStringLiteral("/sub")), m_a.uid, m_a.gid) == 0);
        }
    }
    FileHolder holder;
    QVERIFY(holder.start({hold}, 1, m_a.setpriv()));
    const Answer a = run(m_a, {QStringLiteral("list"), box});
    QCOMPARE(a.word(QStringLiteral("result")), QStringLiteral("0"));
    QCOMPARE(a.files, QStringList{listed});
    QCOMPARE(run(m_a, {QStringLiteral("kill"), box}).word(QStringLiteral("result")), QStringLiteral("0"));
    QVERIFY(holder.waitForDeath(10000));
}

void TestWardendAccounts::forgedLogLine()
{
    DaemonLog log;
    DaemonLog whole;
    QVERIFY(log.isOpen());
    log.mark();
    whole.mark();
    const QString forged = QStringLiteral("gogogo");
    const QString path = QStringLiteral("/nowhere\n") + forged + QStringLiteral("\r\x1b[2K");
    QVERIFY(run(m_b, {QStringLiteral("list"), path}).isError("org.freedesktop.DBus.Error.AccessDenied"));
    QVERIFY(log.waitForLine(QRegularExpression(QStringLiteral("^refused get_allRunFileList .*nowhere")), 5000));
    const QString text = QString::fromUtf8(whole.sinceMark());
    QVERIFY2(!text.contains(QStringLiteral("\n") + forged), qPrintable(text));
    QVERIFY(!text.contains(QLatin1Char('\x1b')));
    log.mark();
}

void TestWardendAccounts::refusalsAreRateLimited()
{
    DaemonLog log;
    QVERIFY(log.isOpen());
    log.mark();
    // 100 refused calls (a path A does not own), one after the other.
    const QString script = QStringLiteral("for i in $(seq 100); do \"$1\" kill /; done");
    QProcess p;
    p.start(QStringLiteral("setpriv"), m_a.setpriv() + QStringList{QStringLiteral("--"), QStringLiteral("sh"),
                                                                   QStringLiteral("-c"), script,
                                                                   QStringLiteral("sh"), m_caller});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count(QLatin1String("error ") + kAccessDenied), 100);
    // B's refusal is still logged.
    QVERIFY(run(m_b, {QStringLiteral("kill"), QStringLiteral("/")}).isError("org.freedesktop.DBus.Error.AccessDenied"));
    QVERIFY(log.waitForLine(QRegularExpression(QStringLiteral("^refused kill_allProcessSignal - uid %1,").arg(m_b.uid)), 5000));
    log.mark();
    DaemonLog whole;
    const QString text = QString::fromUtf8(whole.sinceMark());
    const int aLines = text.count(QStringLiteral("refused kill_allProcessSignal - uid %1,").arg(m_a.uid));
    QVERIFY2(aLines >= 1 && aLines <= 25, qPrintable(QString::number(aLines)));
}

void TestWardendAccounts::idleTrackersAreDropped()
{
    // 2,000 names with an interval of one second, asked about once each.
    DaemonLog log;
    QVERIFY(log.isOpen());
    log.mark();
    DaemonLog whole;
    whole.mark();
    QDBusConnection bus = QDBusConnection::systemBus();
    for (int i = 0; i < 2000; ++i) {
        QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("com.ondrel.vaultry"), QStringLiteral("/logfile"),
                                                          QStringLiteral("com.ondrel.vaultry"),
                                                          QStringLiteral("set_certificationInterval"));
        msg << QStringLiteral("idle-%1").arg(i) << 1;
        QCOMPARE(bus.call(msg).type(), QDBusMessage::ReplyMessage);
    }
    // All of them are dropped within seconds (trackers of other tests, with
    // longer intervals, may stay).
    const QRegularExpression dropped(QStringLiteral("^dropped (\\d+) idle authentication trackers, \\d+ left$"));
    int count = 0;
    while (count < 2000 && log.waitForLine(dropped, 10000)) {
        count = 0;
        for (const QString &line : QString::fromUtf8(whole.sinceMark()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = dropped.match(line);
            if (m.hasMatch())
                count += m.captured(1).toInt();
        }
    }
    QCOMPARE(count, 2000);
}

void TestWardendAccounts::sandboxedDaemon()
{
    // A daemon of its own on a bus of its own, in a mount namespace of its
    // own as a service manager's sandbox gives it: it still sees the
    // callers' holders. Then the bus goes away, and so does the daemon.
    QTemporaryDir busDir(dir(QStringLiteral("bus-XXXXXX")));
    QVERIFY(busDir.isValid());
    QVERIFY(::chmod(QFile::encodeName(busDir.path()).constData(), 0755) == 0);
    QFile conf(busDir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                              "<allow send_type=\"method_call\"/><allow send_type=\"method_return\"/>"
                              "<allow send_type=\"error\"/><allow send_type=\"signal\"/>"
                              "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>"
                              "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/>"
                              "</policy></busconfig>")
                   .arg(busDir.filePath(QStringLiteral("socket")))
                   .toUtf8());
    conf.close();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + conf.fileName(),
                                              QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                              QStringLiteral("--print-address")});
    QVERIFY(bus.waitForReadyRead(10000));
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + busDir.filePath(QStringLiteral("socket")));
    daemon.setProcessEnvironment(env);
    daemon.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                             QStringLiteral("slave"), QStringLiteral(WARDEND_PATH)});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += daemon.readAll()).contains("gogogo") || daemon.state() == QProcess::NotRunning,
                             10000);
    QCOMPARE(daemon.state(), QProcess::Running);

    const QString box = dir(QStringLiteral("sandboxed/a"));
    QVERIFY(makeDir(box, 0755, m_a));
    QVERIFY(makeFile(box + QStringLiteral("/held"), m_a));
    FileHolder holder;
    QVERIFY(holder.start({box + QStringLiteral("/held")}, 1, m_a.setpriv()));
    m_busAddress = env.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    const Answer a = run(m_a, {QStringLiteral("list"), box});
    m_busAddress.clear();
    QCOMPARE(a.words.value(0) + QLatin1Char(' ') + a.words.value(1), QStringLiteral("result 0"));
    QCOMPARE(a.files, QStringList{"held"});

    bus.kill();
    bus.waitForFinished();
    QVERIFY(daemon.waitForFinished(10000));
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TestWardendAccounts)
#include "tst_wardend_accounts.moc"
