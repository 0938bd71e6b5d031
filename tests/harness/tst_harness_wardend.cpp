// SPDX-License-Identifier: GPL-3.0-or-later
// The harness started as the README shows it, by a relative path and
// outside ctest: the daemon must get its bus name, and when it does not,
// the harness must say so and fail rather than run the command.
#include <QtTest>

#include "TestEnv.h"

class TestHarnessWardend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void relativeStart_data()
    {
        QTest::addColumn<QString>("daemon");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("wardend takes its name") << QStringLiteral(WARDEND_PATH) << 0 << QStringLiteral("command ran");
        QTest::newRow("a daemon that never does") << QStringLiteral("/bin/true") << 1
                                                  << QStringLiteral("wardend did not take its bus name");
    }
    void relativeStart()
    {
        QFETCH(QString, daemon);
        QFETCH(int, status);
        QFETCH(QString, said);
        if (!TestEnv::isRoot())
            QSKIP("wardend runs as root");
        QProcess harness;
        harness.setWorkingDirectory(TestEnv::sourceDir());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"SAFEDESK_SOURCE_DIR", "SAFEDESK_HARNESS_NS", "DBUS_SYSTEM_BUS_ADDRESS"})
            env.remove(QLatin1String(name));
        harness.setProcessEnvironment(env);
        harness.setProcessChannelMode(QProcess::MergedChannels);
        harness.start(QStringLiteral("tests/harness/run-test"),
                      {QStringLiteral("--wardend"), daemon, QStringLiteral("--"), QStringLiteral("echo"),
                       QStringLiteral("command ran")});
        QVERIFY(harness.waitForFinished(60000));
        const QString out = QString::fromUtf8(harness.readAll());
        QCOMPARE(harness.exitCode(), status);
        QVERIFY2(out.contains(said), qPrintable(out));
        if (status != 0)
            QVERIFY2(!out.contains(QLatin1String("command ran")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestHarnessWardend)
#include "tst_harness_wardend.moc"
