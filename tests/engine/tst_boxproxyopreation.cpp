// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QTemporaryDir>

#include "BoxProxyOpreation.h"
#include "PlantedEntry.h"
#include "TestEnv.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path is fixed, so init removes it before each case and every case sees a fresh state.
const QString Watcher = QStringLiteral("/tmp/box-watcher");

// On an open failure it returns a text that no pid comparison can match, so a missing file never
// passes as empty content.
QByteArray content()
{
    QFile f(Watcher);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// It truncates, and it reports success only if every byte was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Notifies from a new process. Returns its pid, or -1; `result` gets the
// notification's result.
pid_t notifyFromChild(int *result)
{
    // The child exits with notify_boxGui's result as its status; _exit skips the parent's Qt and
    // atexit cleanup in the child.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(BoxProxyOpreation::notify_boxGui());
    if (pid < 0)
        return -1;
    int status = 0;
    // A waitpid failure or a child killed by a signal gives -1, and the exit status carries only
    // the low 8 bits of the result.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    *result = WEXITSTATUS(status);
    return pid;
}

} // namespace

// "/tmp/box-watcher", as every manager window reads it.
class TestBoxProxyOpreation : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QDir::home().filePath(QStringLiteral("victims-XXXXXX"))};

private Q_SLOTS:
    void initTestCase()
    {
        // The tests plant files at a fixed path in /tmp; only the harness's
        // private /tmp may be used for that.
        if (qEnvironmentVariable("SAFEDESK_HARNESS_NS") != QLatin1String("1"))
            QSKIP("needs the private /tmp of the test harness (run as root through ctest)");
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        QFile::remove(Watcher);
        // exists() follows links, so isSymLink is checked as well to catch a dangling link left
        // behind.
        QVERIFY(!QFileInfo::exists(Watcher) && !QFileInfo(Watcher).isSymLink());
    }

    void createdWorldWritableWhateverTheUmask()
    {
        // Under umask 022 a plain create would give 0644; the test expects 0666.
        const mode_t old = ::umask(022);
        QCOMPARE(BoxProxyOpreation::notify_boxGui(), 0);
        // umask(old) returns the mask in force, which shows whether notify_boxGui left it as it
        // was.
        const mode_t after = ::umask(old);
        struct stat st;
        QCOMPARE(::lstat("/tmp/box-watcher", &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        // The 07777 mask includes the setuid, setgid and sticky bits, so those must be clear too.
        QCOMPARE(int(st.st_mode & 07777), 0666);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(content(), QByteArray::number(qint64(::getpid())));
        // A library call has no business changing its host's umask.
        QCOMPARE(int(after), 022);
    }

    void contentIsExactlyTheLastPid_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("longer pid") << QByteArray("4194304");
        QTest::newRow("overlong junk") << QByteArray("123456789012345678901234567890\n");
    }
    void contentIsExactlyTheLastPid()
    {
        QFETCH(QByteArray, before);
        // A null QByteArray means "missing file" and nothing is written, while the non-null empty
        // row creates an empty file.
        if (!before.isNull())
            QVERIFY(writeFile(Watcher, before));

        int result = -1;
        const pid_t child = notifyFromChild(&result);
        QVERIFY(child > 0);
        QCOMPARE(result, 0);
        // The content must equal the pid exactly; a shorter pid written over "4194304" must leave
        // no trailing digits.
        QCOMPARE(content(), QByteArray::number(qint64(child)));

        QCOMPARE(BoxProxyOpreation::notify_boxGui(), 0);
        QCOMPARE(content(), QByteArray::number(qint64(::getpid())));
    }

    void processesWithPidsOfDifferentLengths()
    {
        // Children until one has a pid with more digits than ours: in the
        // harness's pid namespace ours is small, so that comes quickly.
        const QByteArray self = QByteArray::number(qint64(::getpid()));
        pid_t longer = -1;
        for (int i = 0; i < 2000 && longer < 0; ++i) {
            int result = -1;
            const pid_t child = notifyFromChild(&result);
            QVERIFY(child > 0);
            if (QByteArray::number(qint64(child)).size() > self.size())
                longer = child;
        }
        if (longer < 0)
            QSKIP("no pid with more digits within reach");
        // The case then writes a shorter pid over the longer one and expects no leftover digit
        // from it.
        QCOMPARE(content(), QByteArray::number(qint64(longer)));
        QCOMPARE(BoxProxyOpreation::notify_boxGui(), 0);
        QCOMPARE(content(), self);
    }

    void plantedEntryIsRefused_data() { PlantedEntry::addRows(); }
    void plantedEntryIsRefused()
    {
        QFETCH(PlantedEntry::Kind, kind);
        const QString victim = m_dir.filePath(QStringLiteral("victim-%1").arg(kind));
        QVERIFY(PlantedEntry::plant(kind, Watcher, victim));

        // A planted entry makes notify_boxGui return 1 and leaves the victim in the home directory
        // untouched.
        QCOMPARE(BoxProxyOpreation::notify_boxGui(), 1);

        QVERIFY(PlantedEntry::victimUntouched(kind, victim));
        QVERIFY(PlantedEntry::remove(kind, Watcher));
    }

    void unwritableFileGivesOne()
    {
        if (TestEnv::isRoot())
            QSKIP("root writes any file; runs as the test account");
        QVERIFY(writeFile(Watcher, "4242"));
        // With the file at 0444, an unprivileged call cannot write it, returns 1, and leaves
        // "4242" as it was.
        QVERIFY(QFile::setPermissions(Watcher, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(BoxProxyOpreation::notify_boxGui(), 1);
        QCOMPARE(content(), QByteArray("4242"));
        QVERIFY(QFile::remove(Watcher));
    }
};

QTEST_GUILESS_MAIN(TestBoxProxyOpreation)
#include "tst_boxproxyopreation.moc"
