// SPDX-License-Identifier: GPL-3.0-or-later
// The marker for the file manager, "/tmp/" + user + "boxpath", when another
// account got to that name first in the sticky /tmp. Runs as root so that
// it can plant entries as a second account and then open a box as the test
// account.
#include <QtTest>

#include "BoxOpener.h"
#include "TestEnv.h"

#include <QDesktopServices>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The harness's second account; made here when a run has not made it yet.
QString otherAccount()
{
    // The second account's name comes from SAFEDESK_TEST_USER2 and falls back to "safedesk-test2"
    // when that variable is unset.
    return qEnvironmentVariable("SAFEDESK_TEST_USER2", QStringLiteral("safedesk-test2"));
}

// Numeric ids of one account, as filled in by account(). Both start at 0, which is root's id, so
// an Account whose lookup failed must not be used.
struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;
};

// Looks the name up in the password database and copies its uid and primary gid into out. When no
// such account exists it returns false and leaves out as it was.
bool account(const char *name, Account *out)
{
    const struct passwd *pw = ::getpwnam(name);
    if (!pw)
        return false;
    out->uid = pw->pw_uid;
    out->gid = pw->pw_gid;
    return true;
}

// Runs `plant` in a child process that is `who` alone.
bool asAccount(const Account &who, const std::function<bool()> &plant)
{
    // The child switches identity and runs plant while the parent waits, so the parent's own root
    // ids are never touched.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Supplementary groups go first, then the gid, then the uid, because once the uid is no
        // longer 0 the first two calls would be refused. Exit status 2 marks a failed switch, 1 a
        // plant that returned false, and 0 success. _exit keeps the child from running the
        // parent's exit handlers.
        if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(2);
        ::_exit(plant() ? 0 : 1);
    }
    int status = 0;
    // Returns true only if fork worked, this child was reaped, and it exited normally with status
    // 0. A failed switch, a failed plant or a death by signal all give false.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The test account for the duration of one scope (effective ids only, so
// that root comes back afterwards).
class BecomeUser
{
public:
    explicit BecomeUser(const Account &who)
    {
        // The gid is changed before the uid because, once the effective uid is not 0, the process
        // may no longer set its gid. ok() is true only if both calls succeed.
        m_ok = ::setegid(who.gid) == 0 && ::seteuid(who.uid) == 0;
    }
    ~BecomeUser()
    {
        // The order is reversed on the way back, since the effective uid must be 0 again before
        // the gid can be reset. A failure here aborts the whole run, because later tests would
        // otherwise run under the wrong ids.
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            qFatal("cannot return to root");
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace

class TestBoxOpener : public QObject
{
    Q_OBJECT
    Account m_user;
    Account m_other;
    // Every URL that BoxOpener hands to QDesktopServices for the file scheme, recorded by openUrl
    // instead of starting a file manager.
    QList<QUrl> m_opened;

public Q_SLOTS:
    // Registered by name as the file: URL handler in initTestCase, so it must stay a slot called
    // openUrl.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase()
    {
        if (!TestEnv::isRoot())
            QSKIP("plants files as a second account: runs as root (CI does)");
        // The run must take place inside the harness, which sets SAFEDESK_HARNESS_NS to "1".
        QVERIFY(qEnvironmentVariable("SAFEDESK_HARNESS_NS") == QLatin1String("1"));
        QVERIFY2(account(qPrintable(qEnvironmentVariable("SAFEDESK_TEST_USER", QStringLiteral("safedesk-test"))),
                         &m_user),
                 "the test account is missing (scripts/run-tests creates it)");
        // When the second account does not exist yet, it is made with a home directory and a
        // nologin shell and then looked up again.
        if (!account(qPrintable(otherAccount()), &m_other)) {
            QCOMPARE(QProcess::execute(QStringLiteral("useradd"),
                                       {QStringLiteral("--create-home"), QStringLiteral("--shell"),
                                        QStringLiteral("/usr/sbin/nologin"), otherAccount()}),
                     0);
            QVERIFY(account(qPrintable(otherAccount()), &m_other));
        }
        // Both accounts must be unprivileged and distinct; otherwise the ownership checks below
        // would prove nothing.
        QVERIFY(m_user.uid != 0 && m_other.uid != 0 && m_user.uid != m_other.uid);
        struct stat st;
        QCOMPARE(::stat("/tmp", &st), 0);
        // The test depends on /tmp having the sticky bit, so that the test account may not remove
        // or rename an entry the other account owns there.
        QVERIFY(st.st_mode & S_ISVTX);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init()
    {
        // The unlink runs as root, so each row starts with the marker name free, whoever owned it
        // last.
        m_opened.clear();
        ::unlink(BoxOpener::markerPath().constData());
    }

    // Whatever the other account planted stays as it is and is not taken for
    // the marker; the box opens all the same.
    void plantedByAnotherAccount_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symlink to the user's file") << "symlink";
        QTest::newRow("regular file anyone may write") << "file";
        QTest::newRow("hard link to its own file") << "hardlink";
    }
    void plantedByAnotherAccount()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Root creates the directory; mode 0777 lets the test account create its victim file
        // inside it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QByteArray box = QFile::encodeName(dir.filePath(QStringLiteral("box")));
        const QByteArray victim = QFile::encodeName(dir.filePath(QStringLiteral("victim")));
        const QByteArray marker = BoxOpener::markerPath();
        // The box belongs to the test account with mode 0700, as a real box would.
        QVERIFY(::mkdir(box.constData(), 0700) == 0 && ::chown(box.constData(), m_user.uid, m_user.gid) == 0);
        // The victim holds the 8 bytes "precious" and belongs to the test account. O_EXCL makes
        // this step fail if the name already exists.
        QVERIFY(asAccount(m_user, [&] {
            const int fd = ::open(victim.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            return fd >= 0 && ::write(fd, "precious", 8) == 8 && ::close(fd) == 0;
        }));

        // The other account takes the marker name first. "symlink" points it at the victim; "file"
        // and "hardlink" create a regular file, and "hardlink" adds a second name for it, so its
        // link count becomes 2.
        QVERIFY(asAccount(m_other, [&] {
            if (kind == QLatin1String("symlink"))
                return ::symlink(victim.constData(), marker.constData()) == 0;
            const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            // fchmod sets 0666 again because the umask may have removed write bits at open.
            if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::close(fd) != 0)
                return false;
            if (kind == QLatin1String("hardlink"))
                return ::link(marker.constData(), (marker + ".other").constData()) == 0;
            return true;
        }));
        struct stat before;
        // lstat records the entry itself rather than a symlink's target, so the comparison after
        // the call would see any replacement.
        QCOMPARE(::lstat(marker.constData(), &before), 0);

        int result = -1;
        // The call must log a warning starting with this text; QTest fails the row if the expected
        // message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no marker for the file manager")));
        {
            // Scoped so that root's ids come back before the checks and the unlinks at the end,
            // which must remove entries the other account owns in the sticky /tmp.
            BecomeUser user(m_user);
            QVERIFY(user.ok());
            result = BoxOpener::open(QFile::decodeName(box));
        }
        // The box still opens: exactly one URL, the box's own, reached the handler.
        QCOMPARE(result, 0);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(QFile::decodeName(box))});

        struct stat after;
        QCOMPARE(::lstat(marker.constData(), &after), 0);
        // The same inode, owner and mode show the entry was neither replaced, taken over nor
        // chmodded. The victim's unchanged content shows nothing was written through a symlink.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, m_other.uid);
        QCOMPARE(after.st_mode, before.st_mode);
        QFile v(QFile::decodeName(victim));
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("precious"));
        ::unlink(marker.constData());
        ::unlink((marker + ".other").constData());
    }

    // The user's own marker is made fresh, as before.
    void ownMarker()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray box = QFile::encodeName(dir.filePath(QStringLiteral("box")));
        QVERIFY(::mkdir(box.constData(), 0700) == 0 && ::chown(box.constData(), m_user.uid, m_user.gid) == 0);
        // Mode 0755 lets the test account reach the box; nothing else is created in this
        // directory.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        int result = -1;
        {
            BecomeUser user(m_user);
            QVERIFY(user.ok());
            result = BoxOpener::open(QFile::decodeName(box));
        }
        QCOMPARE(result, 0);
        struct stat st;
        // Checked as root after the scope. The marker is now a regular file of the test account
        // with a single link, so it is not a symlink and shares its inode with no other name.
        QCOMPARE(::lstat(BoxOpener::markerPath().constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_uid, m_user.uid);
        QCOMPARE(st.st_nlink, nlink_t(1));
    }
};

QTEST_MAIN(TestBoxOpener)
#include "tst_boxopener.moc"
