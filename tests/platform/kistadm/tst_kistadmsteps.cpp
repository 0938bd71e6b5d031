// SPDX-License-Identifier: GPL-3.0-or-later
// kistsm is killed after each durable step of a lock, an unlock and both
// kinds of passphrase change, one run per step. Whatever step it died
// after, the box must still open with its passphrase and with the
// recovery key, with every file as it was.
#include "KistTestHome.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

// Runs kistsm once per step with KISTADM_TEST_KILL_AT set, so that it dies after that durable
// step, in a fresh home each time, until a run finishes normally. Each run first makes a recovery
// key and a box holding generated files, records their manifest, and locks the box when the row
// starts locked. Afterwards the box must lock, open with Pass-1 or Pass-2, be reset by the key to
// Pass-3 and open again with the same manifest. No dot-named record or sealed files may remain,
// and .box may hold nothing but the box.
const QString kTool = QStringLiteral(KISTSM_PATH);
// Kept apart from exit codes, which are never negative, and from the -2 that runTool returns on a
// 60-second timeout.
constexpr int kKilled = -1;

// Exit status, or kKilled when the tool died of a signal.
int runTool(const QStringList &args, int killAt = 0, QByteArray *out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With killAt zero the variable is not added, so setup and check runs are not cut short.
    if (killAt > 0)
        env.insert("KISTADM_TEST_KILL_AT", QString::number(killAt));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kTool, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : kKilled;
}

} // namespace

class TestKistadmSteps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedAfterEveryDurableStep_data();
    void killedAfterEveryDurableStep();
};

void TestKistadmSteps::initTestCase()
{
    if (geteuid() == 0)
        QSKIP("runs as the desktop user; root is refused by design");
}

void TestKistadmSteps::killedAfterEveryDurableStep_data()
{
    QTest::addColumn<bool>("startLocked");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("lock") << false << QStringList{ "--umount-box", "b" };
    QTest::newRow("unlock") << true << QStringList{ "--mount-box", "b", "--new-password", "Pass-1" };
    QTest::newRow("change passphrase")
        << true << QStringList{ "--change-password", "b", "--password", "Pass-1", "--new-password", "Pass-2" };
    QTest::newRow("reset by key") << true
                                  << QStringList{ "--change-password", "b", "--key", "KEY", "--new-password", "Pass-2" };
}

void TestKistadmSteps::killedAfterEveryDurableStep()
{
    QFETCH(bool, startLocked);
    QFETCH(QStringList, args);
    bool finished = false;
    // Step counts up from 1. The first run the tool survives sets finished, so the loop stops
    // after that run's checks; if no run survives by step 99, the check after the loop fails.
    for (int step = 1; !finished && step < 100; ++step) {
        const QString where = QString("killed at step %1").arg(step);
        KistTestHome home;
        QVERIFY(home.isValid());
        QByteArray key;
        QCOMPARE(runTool({ "--create-globalkey" }, 0, &key), 0);
        key = key.trimmed();
        QCOMPARE(runTool({ "--create-box", "b", "--password", "Pass-1" }), 0);
        const QString dir = home.boxDir("b");
        KistTestHome::populate(dir, 1536 * 1024);
        // A QVERIFY that fails inside populate returns only from that helper, so the failure is
        // checked here before going on.
        if (QTest::currentTestFailed())
            return;
        const auto expected = KistTestHome::manifest(dir);
        if (startLocked)
            QCOMPARE(runTool({ "--umount-box", "b" }), 0);

        QStringList run = args;
        // The anchored pattern replaces only an argument that is exactly KEY, and replaces it with
        // the key made by this run's --create-globalkey.
        run.replaceInStrings(QRegularExpression("^KEY$"), QString::fromLatin1(key));
        const int rc = runTool(run, step);
        if (rc != kKilled) {
            QVERIFY2(rc == 0, qPrintable(where + ": the change itself failed"));
            finished = true;
        }
        QByteArray info;
        QCOMPARE(runTool({ "--box-info", "b" }, 0, &info), 0);
        // Locked or unlocked, the box opens with one of its passphrases...
        QVERIFY2(runTool({ "--umount-box", "b" }) == 0, qPrintable(where));
        const int withOld = runTool({ "--mount-box", "b", "--new-password", "Pass-1" });
        // Pass-1 is tried first; only if it fails must Pass-2, the new passphrase of the change
        // rows, open the box.
        if (withOld != 0)
            QVERIFY2(runTool({ "--mount-box", "b", "--new-password", "Pass-2" }) == 0, qPrintable(where));
        QVERIFY2(KistTestHome::manifest(dir) == expected, qPrintable(where + ": content differs"));
        // ...and with the recovery key.
        QVERIFY2(runTool({ "--umount-box", "b" }) == 0, qPrintable(where));
        // No row uses Pass-3, so the mount that follows succeeds only if this key reset took
        // effect.
        QVERIFY2(runTool({ "--change-password", "b", "--key", QString::fromLatin1(key), "--new-password",
                           "Pass-3" }) == 0,
                 qPrintable(where + ": the recovery key no longer opens the box"));
        QVERIFY2(runTool({ "--mount-box", "b", "--new-password", "Pass-3" }) == 0, qPrintable(where));
        QVERIFY2(KistTestHome::manifest(dir) == expected, qPrintable(where + ": content differs"));
        // Names beginning with a dot in the record or sealed directories are reported as leftovers
        // of the interrupted run.
        for (const QString &f : home.recordFiles() + home.sealedFiles())
            QVERIFY2(!f.startsWith('.'), qPrintable(where + ": leftover " + f));
        QCOMPARE(QDir(home.home() + "/.box").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{ "b" });
    }
    QVERIFY2(finished, "the change never got through");
}

QTEST_GUILESS_MAIN(TestKistadmSteps)
#include "tst_kistadmsteps.moc"
