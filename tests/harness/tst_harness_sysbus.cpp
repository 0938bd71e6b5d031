// SPDX-License-Identifier: GPL-3.0-or-later
// The D-Bus tests must talk to the harness's private system bus, never to the
// machine's, and that bus must enforce the project's policy.
#include <QtDBus>
#include <QtTest>

#include "TestEnv.h"

class TestHarnessSysbus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void privateBus()
    {
        const QString addr = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        QVERIFY2(addr.contains(TestEnv::workDir()), qPrintable(addr));
        QDBusConnection bus = QDBusConnection::systemBus();
        QVERIFY(bus.isConnected());
        QVERIFY(!bus.baseService().isEmpty());
    }
    void ownershipFollowsPolicy()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Only root may own the daemon's name; nobody may own arbitrary names.
        QCOMPARE(bus.registerService(QStringLiteral("com.ondrel.vaultry")), TestEnv::isRoot());
        QVERIFY(!bus.registerService(QStringLiteral("org.example.Squatter")));
    }
};

QTEST_GUILESS_MAIN(TestHarnessSysbus)
#include "tst_harness_sysbus.moc"
