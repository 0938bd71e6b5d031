// SPDX-License-Identifier: GPL-3.0-or-later
// The installed system-bus policy, as the harness's private bus enforces it:
// a desktop user may call the daemon's six methods and nothing else on it,
// root anything. This process stands in for wardend (as root) and answers
// every call; whatever the bus refuses never reaches it.
#include <QtDBus>
#include <QtTest>

#include "TestEnv.h"

namespace {

// Checks the system-bus policy as the harness's bus enforces it. This process owns the daemon's
// service name as root and exports a catch-all object at /logfile. Each data row calls one method
// on it with dbus-send, either as root or through setpriv as an unprivileged test account. An
// allowed call reaches the object, which counts it and replies; a refused one must make dbus-send
// fail with AccessDenied and leave the count unchanged.
const QString Service = QStringLiteral("com.ondrel.vaultry");

// Counts every message it receives and answers each with an empty reply, whatever its interface or
// member.
class AnswerEverything : public QDBusVirtualObject
{
public:
    // The root introspection row is answered by handleMessage like any other call, which counts
    // it.
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        ++calls;
        connection.send(message.createReply());
        return true;
    }
    int calls = 0;
};

} // namespace

class TestBusPolicy : public QObject
{
    Q_OBJECT
    AnswerEverything m_object;

private Q_SLOTS:
    void initTestCase()
    {
        if (!TestEnv::isRoot())
            QSKIP("the daemon's name belongs to root");
        QDBusConnection bus = QDBusConnection::systemBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(Service));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/logfile"), &m_object));
    }

    void calls_data()
    {
        QTest::addColumn<bool>("asUser");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("allowed");
        const QString iface = Service + QLatin1Char('.');
        // Each of the six permitted methods is called as the user and must pass.
        for (const char *m : {"get_allRunFileList", "kill_allProcessSignal", "get_certificationInterval",
                              "is_certificationRequired", "set_certificationInterval", "set_certificationPassed"})
            QTest::addRow("user %s", m) << true << iface + QLatin1String(m) << true;
        QTest::newRow("user, other method") << true << iface + QLatin1String("get_allOpenFilePid") << false;
        QTest::newRow("user, other interface") << true << QStringLiteral("org.example.Other.get_allRunFileList") << false;
        QTest::newRow("user, introspection") << true << QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")
                                             << false;
        QTest::newRow("user, properties") << true << QStringLiteral("org.freedesktop.DBus.Properties.GetAll") << false;
        QTest::newRow("root, other method") << false << iface + QLatin1String("get_allOpenFilePid") << true;
        QTest::newRow("root, introspection") << false << QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")
                                             << true;
    }
    void calls()
    {
        QFETCH(bool, asUser);
        QFETCH(QString, method);
        QFETCH(bool, allowed);
        const QString user = qEnvironmentVariable("SAFEDESK_TEST_USER", QStringLiteral("safedesk-test"));
        QStringList command{QStringLiteral("dbus-send"), QStringLiteral("--system"), QStringLiteral("--print-reply"),
                            QStringLiteral("--dest=") + Service, QStringLiteral("/logfile"), method,
                            QStringLiteral("string:/home/someone/box")};
        if (asUser) {
            // id -u exits non-zero when the account does not exist, and then the user rows are
            // skipped.
            if (QProcess::execute(QStringLiteral("id"), {QStringLiteral("-u"), user}) != 0)
                QSKIP("no test account");
            // setpriv runs dbus-send with the account's real and effective user and group ids and
            // its supplementary groups, so the bus sees that user as the caller.
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=") + user,
                                  QStringLiteral("--regid=") + user, QStringLiteral("--init-groups"),
                                  QStringLiteral("--")} + command;
        }
        const int before = m_object.calls;
        QProcess caller;
        // takeFirst pulls the program name off the front, leaving only its arguments.
        caller.start(command.takeFirst(), command);
        // Setting up the spy after start loses no signal, because finished is only emitted once
        // the event loop runs.
        QSignalSpy done(&caller, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        QVERIFY(done.wait(20000));  // our event loop must run to answer
        const QString errors = QString::fromUtf8(caller.readAllStandardError());
        QCOMPARE(caller.exitCode() == 0, allowed);
        // An allowed call reaches the object exactly once; a refused one never reaches it.
        QCOMPARE(m_object.calls - before, allowed ? 1 : 0);
        if (!allowed)
            QVERIFY2(errors.contains(QLatin1String("AccessDenied")), qPrintable(errors));
    }
};

// A hand-written main registers QProcess::ExitStatus before running the tests, because the
// QSignalSpy on finished needs that type to record the argument.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<QProcess::ExitStatus>();
    TestBusPolicy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buspolicy.moc"
