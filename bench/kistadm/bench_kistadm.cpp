// SPDX-License-Identifier: GPL-3.0-or-later
// Lock and unlock throughput of the stand-in box library against two
// baselines measured in the same run: libgcrypt's raw SM4-GCM and a naive
// `tar | openssl enc -sm4-ctr` pipeline. Peak memory is that of kistsm.
//
//   bench_kistadm [--dir DIR] [--size-mib N] [--small-files N]
// Run as a desktop user (the library refuses root), for example
//   setpriv --reuid=safedesk-test --regid=safedesk-test --init-groups --
//       bench_kistadm --dir /var/tmp/kistbench
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <gcrypt.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

// Passed to posix_spawn so that kistsm inherits the variables main changes with qputenv and
// qunsetenv, such as HOME and KISTADM_TEST_FAST_KDF.
extern char **environ;

namespace {

// Result of one kistsm run. If spawning or waiting fails, all three fields keep these defaults.
// status also stays -1 when the child ends by a signal instead of exiting.
struct Timing {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs kistsm and reads its peak RSS from wait4().
Timing runTool(const QStringList &args)
{
    // store owns the argument bytes and argv only points into its buffers, so store must outlive
    // the posix_spawn call. Element 0 is both the program path that gets run and argv[0].
    QVector<QByteArray> store;
    store << QByteArray(KISTSM_PATH);
    for (const QString &a : args)
        store << a.toLocal8Bit();
    QVector<char *> argv;
    for (QByteArray &b : store)
        argv << b.data();
    // posix_spawn needs the argument list to end with a null pointer.
    argv << nullptr;
    Timing t;
    QElapsedTimer timer;
    // The timer starts before the spawn, so process creation and loading count towards the run's
    // time.
    timer.start();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return t;
    int status = 0;
    struct rusage ru;
    // wait4 blocks until the child ends and fills ru with that child's resource usage. On Linux,
    // ru_maxrss is in kilobytes, which is why it goes straight into peakKiB.
    if (wait4(pid, &status, 0, &ru) < 0)
        return t;
    t.seconds = timer.nsecsElapsed() / 1e9;
    t.peakKiB = ru.ru_maxrss;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

// Returns bytes per second for sealing in memory alone, with no disk involved. A single 1 MiB
// buffer is encrypted in place, once per loop pass, and each pass is a separate GCM message with
// its own tag.
double rawSm4Gcm(qint64 bytes)
{
    // Initialises libgcrypt, which must happen before any other gcry_ call.
    gcry_check_version(nullptr);
    gcry_cipher_hd_t hd;
    gcry_cipher_open(&hd, GCRY_CIPHER_SM4, GCRY_CIPHER_MODE_GCM, 0);
    unsigned char key[16] = { 1 }, iv[12] = { 2 }, tag[16];
    gcry_cipher_setkey(hd, key, sizeof key);
    QByteArray buf(1 << 20, 'x');
    QElapsedTimer timer;
    timer.start();
    for (qint64 done = 0, i = 0; done < bytes; done += buf.size(), ++i) {
        // The chunk counter goes into the first two IV bytes, so each message gets a different IV.
        // For example, 512 MiB gives i = 0..511.
        iv[0] = static_cast<unsigned char>(i);
        iv[1] = static_cast<unsigned char>(i >> 8);
        // reset then setiv starts a new message on the same key. final marks the next encrypt call
        // as the message's last, which must happen before gettag.
        gcry_cipher_reset(hd);
        gcry_cipher_setiv(hd, iv, sizeof iv);
        gcry_cipher_final(hd);
        gcry_cipher_encrypt(hd, buf.data(), buf.size(), nullptr, 0);
        gcry_cipher_gettag(hd, tag, sizeof tag);
    }
    const double s = timer.nsecsElapsed() / 1e9;
    gcry_cipher_close(hd);
    return bytes / s;
}

// Streaming write of `bytes` made durable, as a lock must: the ceiling the
// disk sets whatever the cipher does.
double durableWrite(const QString &path, qint64 bytes)
{
    // O_TRUNC makes a leftover probe file start empty. The file is unlinked after timing, so the
    // probe leaves nothing behind.
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    QByteArray block(1 << 20, 'z');
    QElapsedTimer timer;
    timer.start();
    // kicked is the offset up to which writeback has already been started.
    off_t kicked = 0, done = 0;
    while (done < bytes) {
        if (write(fd, block.constData(), block.size()) != block.size())
            break;
        done += block.size();
        // Every 8 MiB of new data starts asynchronous writeback of that range. For example, after
        // the eighth block the range [0, 8 MiB) is started, then [8, 16 MiB), so dirty pages do
        // not pile up for the final fsync.
        if (done - kicked >= (8 << 20)) {
            sync_file_range(fd, kicked, done - kicked, SYNC_FILE_RANGE_WRITE);
            kicked = done;
        }
    }
    // The fsync is inside the timed span, so the rate counts the data as durable rather than
    // merely cached.
    fsync(fd);
    const double s = timer.nsecsElapsed() / 1e9;
    close(fd);
    unlink(QFile::encodeName(path).constData());
    // done counts whole blocks only, so a short write stops the loop and the rate covers what was
    // actually written. If open fails, the result is 0.
    return done / s;
}

// tar | openssl enc, and back. Each process gets an argument list, no shell.
double pipeline(const QString &srcDir, const QString &outFile, bool decrypt, const QString &restoreDir)
{
    // Both directions share these enc arguments. Decryption only appends -d.
    const QStringList enc { "enc", "-sm4-ctr", "-K", "00112233445566778899aabbccddeeff",
                            "-iv", "0102030405060708090a0b0c0d0e0f10" };
    QProcess first, second;
    QElapsedTimer timer;
    timer.start();
    // Locking: tar archives "." from srcDir to its stdout, and openssl encrypts that into outFile.
    // Unlocking: openssl decrypts outFile, and tar extracts it into restoreDir. In both cases the
    // pipe must be set before the processes start.
    if (!decrypt) {
        first.setWorkingDirectory(srcDir);
        first.setStandardOutputProcess(&second);
        second.setStandardOutputFile(outFile);
        first.start("tar", { "-cf", "-", "." });
        second.start("openssl", enc);
    } else {
        first.setStandardInputFile(outFile);
        first.setStandardOutputProcess(&second);
        second.setWorkingDirectory(restoreDir);
        first.start("openssl", QStringList(enc) << "-d");
        second.start("tar", { "-xf", "-" });
    }
    // Both waits have no timeout. A failure is only reported, and the elapsed time is returned
    // regardless.
    first.waitForFinished(-1);
    second.waitForFinished(-1);
    if (first.exitCode() != 0 || second.exitCode() != 0)
        fprintf(stderr, "pipeline failed: %s %s\n", first.readAllStandardError().constData(),
                second.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e9;
}

bool writeRandom(const QString &path, qint64 size, QRandomGenerator &rng)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const int n = int(qMin<qint64>(left, block.size()));
        // fillRange counts 32-bit words, hence n / 4.
        rng.fillRange(reinterpret_cast<quint32 *>(block.data()), n / 4);
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Dirty pages left by one step would otherwise be written back during the
// next one and be charged to it. The pause lets a file system mounted with
// "discard" finish trimming what the previous step deleted.
void settle(const QString &dir)
{
    // syncfs flushes the whole file system that holds dir, not only the files below it.
    const int fd = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
    sleep(3);
}

// largeBytes is split evenly over three files. smallFiles is a count of files averaging smallAvg
// bytes.
struct Case {
    const char *label;
    qint64 largeBytes;
    int smallFiles;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString base = QDir::tempPath();
    qint64 sizeMiB = 1024;
    int smallFiles = 5000;
    const QStringList args = app.arguments();
    // Options are read in pairs. An unknown option skips the word after it, and a last option with
    // no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--dir")
            base = args[i + 1];
        else if (args[i] == "--size-mib")
            sizeMiB = args[i + 1].toLongLong();
        else if (args[i] == "--small-files")
            smallFiles = args[i + 1].toInt();
    }
    if (geteuid() == 0) {
        fprintf(stderr, "Boxes belong to desktop users; run this as one, e.g.\n"
                        "  setpriv --reuid=safedesk-test --regid=safedesk-test --init-groups -- %s --dir /var/tmp/kistbench\n",
                argv[0]);
        return 2;
    }
    QDir().mkpath(base);
    // QTemporaryDir replaces the XXXXXX and removes the whole tree when work goes out of scope,
    // including on the early returns below.
    QTemporaryDir work(base + "/kistbench-XXXXXX");
    if (!work.isValid())
        return 1;
    // With HOME inside the work directory and XDG_DATA_HOME unset, kistsm keeps its boxes there.
    // The box path built further down, work/home/.box/<name>, depends on this.
    qputenv("HOME", QFile::encodeName(work.path() + "/home"));
    qunsetenv("XDG_DATA_HOME");
    QDir().mkpath(work.path() + "/home");
    // The fixed seed gives the same file sizes and contents on every run.
    QRandomGenerator rng(7);

    // Small files are 1024 + bounded(14336) bytes, which is 1024 to 15359 bytes with a mean of
    // about 8 KiB.
    const qint64 smallAvg = 8 * 1024;
    // The large part is the total minus the small files, so the large and mixed cases come to
    // about sizeMiB. With the defaults: 1024 MiB − 5000 × 8 KiB ≈ 984.9 MiB.
    const qint64 smallTotal = qint64(smallFiles) * smallAvg;
    const Case cases[] = {
        { "large files", sizeMiB * 1024 * 1024 - smallTotal, 0 },
        { "small files", 0, smallFiles },
        { "mixed box", sizeMiB * 1024 * 1024 - smallTotal, smallFiles },
    };
    const double raw = rawSm4Gcm(512LL << 20);
    const double disk = durableWrite(work.path() + "/disk.probe", 512LL << 20);
    settle(work.path());
    // Whichever is slower, the cipher or the disk, bounds what a lock can reach.
    const double ceiling = qMin(raw, disk);
    printf("raw libgcrypt SM4-GCM: %.0f MiB/s; durable streaming write to this disk: %.0f MiB/s\n\n",
           raw / 1048576, disk / 1048576);
    // The passphrase key derivation, once, with the production setting; the
    // cases below use the cheapest one so that their time and memory are
    // those of sealing and restoring alone.
    qunsetenv("KISTADM_TEST_FAST_KDF");
    // A box is created only so that the next call has a passphrase to derive a key from. It is
    // deleted right after.
    if (runTool({ "--create-box", "kdf", "--password", "Bench-pass1" }).status != 0) {
        fprintf(stderr, "cannot create a box\n");
        return 1;
    }
    const Timing kdf = runTool({ "--verify-passphrase", "kdf", "--new-password", "Bench-pass1" });
    runTool({ "--delete-box", "kdf" });
    printf("passphrase key derivation (one unlock's worth): %.2f s, peak RSS %ld MiB\n\n", kdf.seconds,
           kdf.peakKiB / 1024);
    // Set from here on, so kistsm uses the cheapest key derivation for the remaining cases.
    qputenv("KISTADM_TEST_FAST_KDF", "1");

    printf("%-12s %6s | %10s %6s %6s %7s %9s | %12s %6s %6s %7s | %8s\n", "case", "MiB", "lock MiB/s", "x raw",
           "x ceil", "x pipe", "x pipe+rm", "unlock MiB/s", "x raw", "x ceil", "x pipe", "peak RSS");

    int n = 0;
    for (const Case &c : cases) {
        // Boxes are named b0, b1 and b2, one per case.
        const QString name = QString("b%1").arg(n++);
        if (runTool({ "--create-box", name, "--password", "Bench-pass1" }).status != 0) {
            fprintf(stderr, "cannot create a box\n");
            return 1;
        }
        const QString dir = work.path() + "/home/.box/" + name;
        qint64 bytes = 0;
        // Three equal files. Any remainder of the division is dropped, and bytes counts only what
        // was requested per file.
        const int large = c.largeBytes ? 3 : 0;
        for (int i = 0; i < large; ++i) {
            const qint64 sz = c.largeBytes / large;
            writeRandom(QString("%1/large-%2.bin").arg(dir).arg(i), sz, rng);
            bytes += sz;
        }
        for (int i = 0; i < c.smallFiles; ++i) {
            // 250 files per subdirectory, so the default 5000 files land in d0 to d19.
            const QString sub = QString("%1/small/d%2").arg(dir).arg(i / 250);
            QDir().mkpath(sub);
            const qint64 sz = 1024 + rng.bounded(int(2 * smallAvg - 2048));
            writeRandom(QString("%1/f%2").arg(sub).arg(i), sz, rng);
            bytes += sz;
        }
        const double mib = bytes / 1048576.0;

        // Baseline first, on the same warm files.
        const QString pipeOut = work.path() + "/pipe.out";
        const QString pipeRestore = work.path() + "/pipe-restore";
        QDir().mkpath(pipeRestore);
        settle(work.path());
        const double pipeLock = pipeline(dir, pipeOut, false, QString());
        settle(work.path());
        // Decryption restores into pipeRestore, whose removal is timed next as the plaintext
        // deletion a lock also performs.
        const double pipeUnlock = pipeline(QString(), pipeOut, true, pipeRestore);
        QFile::remove(pipeOut);
        // A lock must also remove the plaintext, which the pipeline leaves.
        settle(work.path());
        QElapsedTimer rmTimer;
        rmTimer.start();
        QDir(pipeRestore).removeRecursively();
        const double pipeRemove = rmTimer.nsecsElapsed() / 1e9;

        settle(work.path());
        // Unmounting the box is the lock and mounting it is the unlock. Each is timed in its own
        // kistsm process.
        const Timing lock = runTool({ "--umount-box", name });
        settle(work.path());
        const Timing unlock = runTool({ "--mount-box", name, "--new-password", "Bench-pass1" });
        settle(work.path());
        if (lock.status != 0 || unlock.status != 0) {
            fprintf(stderr, "lock or unlock failed: %d %d\n", lock.status, unlock.status);
            return 1;
        }
        // The peak RSS column is the larger of the lock and unlock peaks.
        const double lockRate = bytes / lock.seconds, unlockRate = bytes / unlock.seconds;
        printf("%-12s %6.0f | %10.0f %6.2f %6.2f %7.2f %9.2f | %12.0f %6.2f %6.2f %7.2f | %4ld MiB\n", c.label, mib,
               lockRate / 1048576, lockRate / raw, lockRate / ceiling, pipeLock / lock.seconds,
               (pipeLock + pipeRemove) / lock.seconds, unlockRate / 1048576, unlockRate / raw,
               unlockRate / ceiling, pipeUnlock / unlock.seconds, qMax(lock.peakKiB, unlock.peakKiB) / 1024);
        fflush(stdout);
        // The box is deleted so that the next case starts with a fresh box.
        runTool({ "--delete-box", name });
    }
    printf("\nx raw: throughput / raw SM4-GCM; x ceil: / the lower of raw SM4-GCM and the durable write.\nx pipe: tar | openssl enc -sm4-ctr time / kistadm time\n"
           "(> 1 = kistadm ahead); x pipe+rm adds removing the plaintext, as a lock must.\n"
           "Lock includes fsync of the sealed data; unlock includes syncfs but not the key derivation\n"
           "(measured on its own above).\n");
    return 0;
}
