// SPDX-License-Identifier: GPL-3.0-or-later
// Fault injection: kistsm is killed with SIGKILL at random moments while it
// locks or unlocks a box. After each kill the next call must find the box
// whole, locked or unlocked, with every file intact.
//   tst_kistadmcrash [-trials N] [Qt Test options]
#include "KistTestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <unistd.h>

namespace {

// Default trial count for the "current format" row; main replaces it with the -trials value, never
// below 1.
int g_trials = 100;
const QString kTool = QStringLiteral(KISTSM_PATH);

// Runs kistsm and waits up to 30 s. It returns -1 on timeout or on an abnormal exit such as a
// crash, and otherwise the exit code. When err is null, the tool's stderr goes straight to the
// test's own stderr. out and err are filled only after the tool finishes.
int runTool(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
{
    QProcess p;
    if (!err)
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kTool, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestKistadmCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killAtRandomMoments_data();
    void killAtRandomMoments();
};

void TestKistadmCrash::killAtRandomMoments_data()
{
    QTest::addColumn<bool>("firstFormat");
    QTest::addColumn<int>("trials");
    // The first-format row gets half the trials, but at least one: 100 gives 50, and 1 gives 1.
    QTest::newRow("current format") << false << g_trials;
    // Its first, interrupted lock meets the record the way the first
    // format wrote it.
    QTest::newRow("first format") << true << qMax(1, g_trials / 2);
}

void TestKistadmCrash::killAtRandomMoments()
{
    if (geteuid() == 0)
        QSKIP("runs as the desktop user");
    QFETCH(bool, firstFormat);
    QFETCH(int, trials);
    KistTestHome home;
    QVERIFY(home.isValid());
    if (firstFormat)
        QVERIFY(home.writeFirstFormatBox("c", "Secret-1"));
    else
        QCOMPARE(runTool({ "--create-box", "c", "--password", "Secret-1" }), 0);
    const QString dir = home.boxDir("c");
    KistTestHome::populate(dir, 6 * 1024 * 1024);
    if (QTest::currentTestFailed())
        return;
    // 10 folders of 30 files give 300 small entries, so a kill can land between many files. For
    // example, d=2 and f=5 writes "2005" repeated 55 times, which is 220 bytes.
    for (int d = 0; d < 10; ++d) {
        QVERIFY(QDir(dir).mkpath(QString("many/d%1").arg(d)));
        for (int f = 0; f < 30; ++f)
            QVERIFY(KistTestHome::writeFile(QString("%1/many/d%2/f%3").arg(dir).arg(d).arg(f),
                                            QByteArray::number(d * 1000 + f).repeated(50 + f)));
    }
    // Snapshot taken before any lock. Every trial that ends unlocked, and the final check, must
    // match it exactly.
    const auto expected = KistTestHome::manifest(dir);

    // How long an undisturbed lock and unlock take, to aim the kills; a
    // box of the first format is timed on a copy of itself.
    QElapsedTimer t;
    qint64 lockMs = 0, unlockMs = 0;
    {
        // The twin is a separate home, so timing the undisturbed runs leaves the box under test
        // untouched.
        KistTestHome twin;
        QVERIFY(twin.isValid());
        QVERIFY(twin.writeFirstFormatBox("c", "Secret-1"));
        KistTestHome::populate(twin.boxDir("c"), 6 * 1024 * 1024);
        t.start();
        QCOMPARE(runTool({ "--umount-box", "c" }), 0);
        lockMs = t.restart();
        QCOMPARE(runTool({ "--mount-box", "c", "--new-password", "Secret-1" }), 0);
        unlockMs = t.elapsed();
    }
    // Later kistsm processes inherit this HOME and so act on the box under test.
    qputenv("HOME", QFile::encodeName(home.home()));
    qInfo("undisturbed: lock %lld ms, unlock %lld ms; %d trials", lockMs, unlockMs, trials);

    QRandomGenerator rng(QRandomGenerator::global()->generate());
    int killed = 0, endedLocked = 0, endedUnlocked = 0;
    QMap<QString, int> repairs;
    // The box starts unlocked, so the first trial locks. After that, the state read back by
    // --box-info sets the direction of the next trial.
    bool unlocked = true;
    for (int trial = 0; trial < trials; ++trial) {
        const QStringList args = unlocked ? QStringList { "--umount-box", "c" }
                                          : QStringList { "--mount-box", "c", "--new-password", "Secret-1" };
        // Every other kill aims at the last stretch, where the short commit
        // steps are; the rest fall anywhere, past the usual end included.
        const qint64 usual = (unlocked ? lockMs : unlockMs) * 1000 + 1;
        const qint64 delayUs = trial % 2 ? qint64(rng.bounded(quint32(usual * 3 / 2)))
                                         : usual * 7 / 10 + qint64(rng.bounded(quint32(usual * 5 / 10)));
        QProcess p;
        p.start(kTool, args);
        QVERIFY(p.waitForStarted());
        QThread::usleep(static_cast<unsigned long>(delayUs));
        // A zero timeout only checks whether the tool is already done. Only a tool still running
        // is killed and counted.
        if (!p.waitForFinished(0)) {
            p.kill();
            ++killed;
            QVERIFY(p.waitForFinished(30000));
        }

        // The next call repairs whatever the kill left.
        QByteArray info, log;
        // stderr is captured here so the repair messages in it can be tallied per phase.
        QCOMPARE(runTool({ "--box-info", "c" }, &info, &log), 0);
        for (const char *phase : { "undoing the interrupted unlocking", "finishing the interrupted unlocking",
                                   "undoing the interrupted locking", "finishing the interrupted locking" }) {
            if (log.contains(phase))
                ++repairs[phase];
        }
        // The reply is one line of four '|' fields; field 3 equal to "1" means unlocked.
        const QList<QByteArray> fields = info.trimmed().split('|');
        QCOMPARE(fields.size(), 4);
        unlocked = fields[3] == "1";
        const QString where = QString("trial %1, %2 after %3 us").arg(trial).arg(args[0]).arg(delayUs);

        // Whichever state the box ended in, no restore marker, working folder or dot-prefixed
        // leftover may remain.
        QVERIFY2(!QFileInfo::exists(dir + "/.kistadm-restore"), qPrintable(where));
        QVERIFY2(QDir(home.home() + "/.box").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     == QStringList{ "c" },
                 qPrintable(where + ": a working folder was left beside the box"));
        for (const QString &f : home.sealedFiles())
            QVERIFY2(!f.startsWith('.'), qPrintable(where + ": leftover " + f));
        for (const QString &f : home.recordFiles())
            QVERIFY2(!f.startsWith('.'), qPrintable(where + ": leftover " + f));
        // Unlocked means no sealed file, mode 0700 and the original content. On a mismatch, each
        // expected entry that differs is logged before failing.
        if (unlocked) {
            ++endedUnlocked;
            QVERIFY2(home.sealedFiles().isEmpty(), qPrintable(where));
            QCOMPARE(KistTestHome::mode(dir), 0700);
            const auto now = KistTestHome::manifest(dir);
            if (now != expected) {
                for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                    if (now.value(it.key()) != it.value())
                        qWarning("%s: %s differs", qPrintable(where), qPrintable(it.key()));
                }
                QFAIL(qPrintable(where + ": content differs"));
            }
        } else {
            // Locked means exactly one sealed file and an empty box folder with mode 0500.
            ++endedLocked;
            QCOMPARE(home.sealedFiles().size(), 1);
            QCOMPARE(KistTestHome::mode(dir), 0500);
            QVERIFY2(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty(),
                     qPrintable(where));
        }
    }
    // Unlock once more so the final content comparison sees the files.
    if (!unlocked)
        QCOMPARE(runTool({ "--mount-box", "c", "--new-password", "Secret-1" }), 0);
    QCOMPARE(KistTestHome::manifest(dir), expected);
    qInfo("%d kills; ended %d times locked, %d times unlocked", killed, endedLocked, endedUnlocked);
    for (auto it = repairs.cbegin(); it != repairs.cend(); ++it)
        qInfo("repair \"%s\": %d times", qPrintable(it.key()), it.value());
    // Without at least one kill, the run exercised no interruption at all.
    QVERIFY(killed > 0);
}

int main(int argc, char **argv)
{
    // Our own option goes before Qt Test sees the command line.
    QVector<char *> rest;
    // Strips "-trials N" before Qt Test parses the rest. A non-numeric or too small N becomes 1. A
    // trailing "-trials" with no value is passed on unchanged.
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "-trials") == 0 && i + 1 < argc) {
            g_trials = qMax(1, atoi(argv[++i]));
            continue;
        }
        rest << argv[i];
    }
    int n = rest.size();
    // n goes by reference and must outlive the application, which is why a local is used rather
    // than rest.size().
    QCoreApplication app(n, rest.data());
    TestKistadmCrash test;
    return QTest::qExec(&test, n, rest.data());
}

#include "tst_kistadmcrash.moc"
