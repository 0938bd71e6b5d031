// SPDX-License-Identifier: GPL-3.0-or-later
// Other processes of the same user keep working in a box while it is being
// locked. Whatever they wrote must survive: either the lock goes through and
// the next unlock brings back every byte, or the lock is refused and the
// box stays unlocked with every byte in place. A lock must never hang.
#include "KistTestHome.h"
#include "kistadm.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kPass = "Secret-1";
constexpr int kBlock = 4096;
constexpr int kRewriteBytes = 256 * 1024;

// Counters the writer processes share with the test.
struct Shared {
    std::atomic<bool> stop;
    std::atomic<long> appended;   // bytes appended to log.bin
    std::atomic<int> created;     // files new-0 .. new-(n-1) made
    std::atomic<int> generation;  // last whole rewrite of rw.bin
    std::atomic<long> swaps;
};

char blockByte(long index)
{
    return static_cast<char>('a' + index % 26);
}

bool writeAll(int fd, const char *p, size_t n, off_t at = -1)
{
    while (n) {
        const ssize_t w = at < 0 ? write(fd, p, n) : pwrite(fd, p, n, at);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
        if (at >= 0)
            at += w;
    }
    return true;
}

// Each writer keeps going through a descriptor or a working directory that
// it took before the lock started, as an editor or a shell in the box would.
[[noreturn]] void appender(Shared *s, int fd)
{
    char buf[kBlock];
    for (long i = 0; !s->stop; ++i) {
        memset(buf, blockByte(i), sizeof buf);
        if (!writeAll(fd, buf, sizeof buf))
            _exit(1);
        s->appended += kBlock;
    }
    _exit(0);
}

[[noreturn]] void creator(Shared *s, int dirFd)
{
    for (int i = 0; !s->stop;) {
        const QByteArray name = "new-" + QByteArray::number(i);
        const int fd = openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            usleep(200);
            continue;
        }
        const bool ok = writeAll(fd, name.constData(), static_cast<size_t>(name.size()));
        close(fd);
        if (!ok)
            _exit(1);
        s->created = ++i;
        usleep(500);
    }
    _exit(0);
}

[[noreturn]] void rewriter(Shared *s, int fd)
{
    std::vector<char> buf(kRewriteBytes);
    for (int g = 1; !s->stop; ++g) {
        memset(buf.data(), 'A' + g % 26, buf.size());
        if (!writeAll(fd, buf.data(), buf.size(), 0))
            _exit(1);
        s->generation = g;
    }
    _exit(0);
}

// Swaps a fifo and a regular file back and forth, so that what the lock
// examined is not what it then opens.
[[noreturn]] void swapper(Shared *s, int dirFd, int pairs)
{
    while (!s->stop) {
        for (int i = 0; i < pairs; ++i) {
            const QByteArray a = "f" + QByteArray::number(i), b = "g" + QByteArray::number(i);
            // Gone once a lock went through: the folder was removed.
            if (renameat2(dirFd, a.constData(), dirFd, b.constData(), RENAME_EXCHANGE) != 0)
                _exit(errno == ENOENT ? 0 : 1);
        }
        ++s->swaps;
    }
    _exit(0);
}

QByteArray sha(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Runs box_crypto_umount in a child, so that a lock stuck on a fifo is
// seen as a hang rather than hanging the test. INT_MIN = hung.
int lockInChild(const char *name, int seconds)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(-box_crypto_umount(name) & 0xff);
    for (int waited = 0; waited < seconds * 10; ++waited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? -WEXITSTATUS(status) : INT_MIN + 1;
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return INT_MIN;
}

bool unlocked(const char *name)
{
    box_info info;
    return box_get_info(name, &info) == 0 && (info.flags[0] & BOX_FLAG_UNLOCKED);
}

} // namespace

class TestKistadmRace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void writesDuringLockAreKept();
    void swappedFifoNeverBlocksTheLock();

private:
    pid_t spawn(const std::function<void()> &body);
    void stopWriters();

    std::unique_ptr<KistTestHome> m_home;
    Shared *m_shared = nullptr;
    std::vector<pid_t> m_children;
};

void TestKistadmRace::initTestCase()
{
    if (geteuid() == 0)
        QSKIP("runs as the desktop user; root is refused by design");
}

void TestKistadmRace::init()
{
    m_home.reset(new KistTestHome);
    QVERIFY(m_home->isValid());
    void *p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    QVERIFY(p != MAP_FAILED);
    m_shared = new (p) Shared();
}

void TestKistadmRace::cleanup()
{
    stopWriters();
    munmap(m_shared, sizeof(Shared));
    m_shared = nullptr;
    m_home.reset();
}

pid_t TestKistadmRace::spawn(const std::function<void()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    if (pid > 0)
        m_children.push_back(pid);
    return pid;
}

void TestKistadmRace::stopWriters()
{
    if (m_shared)
        m_shared->stop = true;
    for (pid_t pid : m_children) {
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a writer process failed");
    }
    m_children.clear();
}

void TestKistadmRace::writesDuringLockAreKept()
{
    QCOMPARE(box_crypto_create("w", kPass.constData(), kPass.size()), 0);
    const QString dir = m_home->boxDir("w");
    // Large enough that the lock takes a while with the writers at work.
    {
        QFile big(dir + "/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QByteArray chunk(1 << 20, 0);
        for (int i = 0; i < 256; ++i) {
            chunk.fill(static_cast<char>(i));
            QCOMPARE(big.write(chunk), qint64(chunk.size()));
        }
    }
    const QByteArray bigHash = sha(dir + "/big.bin");
    QVERIFY(KistTestHome::writeFile(dir + "/rw.bin", QByteArray(kRewriteBytes, '@')));
    const QByteArray dirPath = QFile::encodeName(dir);
    const int logFd = open((dirPath + "/log.bin").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int rwFd = open((dirPath + "/rw.bin").constData(), O_WRONLY | O_CLOEXEC);
    const int dirFd = open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(logFd >= 0 && rwFd >= 0 && dirFd >= 0);
    Shared *s = m_shared;
    spawn([=] { appender(s, logFd); });
    spawn([=] { creator(s, dirFd); });
    spawn([=] { rewriter(s, rwFd); });
    close(logFd);
    close(rwFd);
    close(dirFd);
    QTRY_VERIFY(s->appended > 0 && s->created > 0 && s->generation > 0);

    // The writers never pause for long, so the lock must see them and
    // give up rather than seal a moving tree.
    const int rc = box_crypto_umount("w");
    stopWriters();
    QCOMPARE(rc, BOX_ERR_CHANGED);
    QVERIFY(unlocked("w"));

    // Every byte each writer wrote, whichever way the lock went.
    QCOMPARE(sha(dir + "/big.bin"), bigHash);
    QFile log(dir + "/log.bin");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QCOMPARE(long(logged.size()), long(s->appended));
    for (long i = 0; i < logged.size() / kBlock; ++i) {
        if (logged.at(int(i * kBlock)) != blockByte(i) || logged.at(int(i * kBlock + kBlock - 1)) != blockByte(i))
            QFAIL(qPrintable(QString("log.bin block %1 is torn").arg(i)));
    }
    QFile rw(dir + "/rw.bin");
    QVERIFY(rw.open(QIODevice::ReadOnly));
    QCOMPARE(rw.readAll(), QByteArray(kRewriteBytes, char('A' + s->generation % 26)));
    for (int i = 0; i < s->created; ++i) {
        QFile f(dir + "/new-" + QString::number(i));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        QCOMPARE(f.readAll(), "new-" + QByteArray::number(i));
    }
    // Nothing left beside the box folders.
    QCOMPARE(QDir(m_home->home() + "/.box").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ "w" });
}

void TestKistadmRace::swappedFifoNeverBlocksTheLock()
{
    // The window between examining an entry and opening it is short; a few
    // boxes with many pairs, each locked again and again, make hitting it
    // all but certain.
    constexpr int kTrials = 8, kPairs = 200;
    for (int trial = 0; trial < kTrials; ++trial) {
        const QByteArray name = "f" + QByteArray::number(trial);
        QCOMPARE(box_crypto_create(name.constData(), kPass.constData(), kPass.size()), 0);
        const QByteArray dirPath = QFile::encodeName(m_home->boxDir(name));
        for (int i = 0; i < kPairs; ++i) {
            QVERIFY(KistTestHome::writeFile(dirPath + "/f" + QByteArray::number(i), "regular"));
            QCOMPARE(mkfifo((dirPath + "/g" + QByteArray::number(i)).constData(), 0600), 0);
        }
        const int dirFd = open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dirFd >= 0);
        m_shared->swaps = 0;
        m_shared->stop = false;
        Shared *s = m_shared;
        spawn([=] { swapper(s, dirFd, kPairs); });
        close(dirFd);
        QTRY_VERIFY(s->swaps > 0);

        // A lock that saw the swaps gives up and leaves the box unlocked;
        // each try is one more chance to open a fifo it took for a file.
        int rc = BOX_ERR_CHANGED;
        for (int attempt = 0; attempt < 20 && rc == BOX_ERR_CHANGED; ++attempt) {
            rc = lockInChild(name.constData(), 20);
            QVERIFY2(rc != INT_MIN, "the lock hung on a fifo");
        }
        stopWriters();
        QVERIFY2(rc == 0 || rc == BOX_ERR_CHANGED, box_err(rc));
        if (rc == 0)
            QCOMPARE(box_crypto_mount(name.constData(), kPass.constData(), kPass.size()), 0);
        QVERIFY(unlocked(name.constData()));
        int fifos = 0, regulars = 0;
        for (const QFileInfo &fi : QDir(QFile::decodeName(dirPath)).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st;
            QCOMPARE(lstat(QFile::encodeName(fi.filePath()).constData(), &st), 0);
            fifos += S_ISFIFO(st.st_mode);
            regulars += S_ISREG(st.st_mode);
        }
        QCOMPARE(fifos, kPairs);
        QCOMPARE(regulars, kPairs);
    }
}

QTEST_GUILESS_MAIN(TestKistadmRace)
#include "tst_kistadmrace.moc"
