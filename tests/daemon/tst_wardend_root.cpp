// SPDX-License-Identifier: GPL-3.0-or-later
// wardend between users: holders of several uids in one box, a desktop user
// who may only have their own processes killed, and root, who may do it all.
// Runs as root; the user's calls go through dbus-send under setpriv. The
// introspection data is read here too: the bus lets users call only the six
// methods.
#include <QtDBus>
#include <QtTest>

#include "BoxFileTypes.h"
#include "FileHolder.h"
#include "TestEnv.h"

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// The same string serves as the bus name and the interface name, and every call in this file goes
// to object path "/logfile".
const QString kService = QStringLiteral("com.ondrel.vaultry");

// Sends a blocking call with the test process's own identity, which is root once initTestCase has
// passed, and waits up to 30 s. Callers check reply.type() themselves, because an error reply is
// returned like any other message.
QDBusMessage callAsRoot(const QString &method, const QVariantList &args)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, QStringLiteral("/logfile"), kService, method);
    msg.setArguments(args);
    return QDBusConnection::systemBus().call(msg, QDBus::Block, 30000);
}

} // namespace

// The test cases rely on m_uid and m_gid from initTestCase; a QSKIP there skips every case, so
// none of them runs without root and the test account.
class TestWardendRoot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void introspection();
    void userKillsOnlyOwnHolders();
    void rootNamesAnyUser();

private:
    // Runs dbus-send as the test user; returns its output, or the error.
    QString callAsUser(const QString &method, const QString &arg);
    // These are the setpriv options that set both the real and effective uid and gid to the test
    // account and drop supplementary groups. They are used both for dbus-send and for the holder
    // the user owns.
    QStringList asUser() const;

    // The directory is created under /tmp, and initTestCase opens it to 0755 so the test account
    // can reach the box inside it.
    QTemporaryDir m_tmp{QStringLiteral("/tmp/wardend-root-XXXXXX")};
    // The uid stays 0 until initTestCase finds the account; a case run with the default would act
    // as root.
    uint m_uid = 0;
    uint m_gid = 0;
};

void TestWardendRoot::initTestCase()
{
    if (!TestEnv::isRoot())
        QSKIP("needs root to hold files as several users");
    // An empty or unset SAFEDESK_TEST_USER falls back to the default account name.
    const QByteArray user = qgetenv("SAFEDESK_TEST_USER").isEmpty() ? QByteArray("safedesk-test")
                                                                     : qgetenv("SAFEDESK_TEST_USER");
    const passwd *pw = ::getpwnam(user.constData());
    if (!pw)
        QSKIP("the test account does not exist");
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
    QVERIFY(m_tmp.isValid());
    // QTemporaryDir creates the directory owner-only; 0755 lets the unprivileged caller and the
    // holders traverse into the box while it stays root's own directory.
    QVERIFY(QFile::setPermissions(m_tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther));
    register_boxFileTypes();
}

QStringList TestWardendRoot::asUser() const
{
    return {QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
            QStringLiteral("--clear-groups")};
}

// The argument goes to dbus-send as one typed "string:" value. stdout and stderr are joined so
// that an error name such as AccessDenied lands in the same text the cases search.
QString TestWardendRoot::callAsUser(const QString &method, const QString &arg)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"),
            asUser() + QStringList{QStringLiteral("--"), QStringLiteral("dbus-send"), QStringLiteral("--system"),
                                   QStringLiteral("--print-reply"), QStringLiteral("--dest=") + kService,
                                   QStringLiteral("/logfile"), kService + QLatin1Char('.') + method,
                                   QStringLiteral("string:") + arg});
    if (!p.waitForFinished(30000))
        return QStringLiteral("dbus-send did not finish");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

void TestWardendRoot::introspection()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        kService, QStringLiteral("/logfile"), QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);

    // Each method as the sequence of its children, in document order.
    QStringList methods;
    // Children are keyed by the current method name, so any arg or annotation seen before the
    // first method of the interface lands under the empty key.
    QMap<QString, QStringList> children;
    QStringList interfaces;
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    // Only start elements are examined, so iface and method stay set until the next interface or
    // method element replaces them.
    QString iface;
    QString method;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("interface")) {
            iface = a.value(QLatin1String("name")).toString();
            interfaces << iface;
        } else if (iface == kService && xml.name() == QLatin1String("method")) {
            method = a.value(QLatin1String("name")).toString();
            methods << method;
        } else if (iface == kService && xml.name() == QLatin1String("arg")) {
            // The three attributes are joined with spaces and trimmed, so an unnamed out argument
            // of type i reads "out i" rather than "out i ".
            children[method] << QStringList{a.value(QLatin1String("direction")).toString(),
                                            a.value(QLatin1String("type")).toString(),
                                            a.value(QLatin1String("name")).toString()}.join(QLatin1Char(' ')).trimmed();
        } else if (iface == kService && xml.name() == QLatin1String("annotation")) {
            // An annotation becomes "name=value" and keeps its place among the arguments, which is
            // why the list for get_allRunFileList starts with its QtTypeName entry.
            children[method] << a.value(QLatin1String("name")) + QLatin1Char('=') + a.value(QLatin1String("value"));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    // The method list must match exactly and in this order: any extra, missing or reordered method
    // on the interface fails the test.
    QCOMPARE(methods, (QStringList{"get_allRunFileList", "kill_allProcessSignal", "is_certificationRequired",
                                   "set_certificationInterval", "get_certificationInterval", "set_certificationPassed"}));
    QCOMPARE(children.value("get_allRunFileList"),
             (QStringList{"org.qtproject.QtDBus.QtTypeName.Out1=CBoxFileList", "out i", "out a(ss) list",
                          "in s strBoxPath"}));
    QCOMPARE(children.value("kill_allProcessSignal"), (QStringList{"in s strBoxPath", "out i"}));
    QCOMPARE(children.value("is_certificationRequired"), (QStringList{"in s strUserName", "out b"}));
    QCOMPARE(children.value("set_certificationInterval"),
             (QStringList{"in s strUserName", "in i nInterval", "out i"}));
    QCOMPARE(children.value("get_certificationInterval"), (QStringList{"in s strUserName", "out i"}));
    QCOMPARE(children.value("set_certificationPassed"), (QStringList{"in s strUserName"}));
    // This only checks that the standard interfaces are present; other interfaces besides kService
    // are not rejected.
    for (const char *standard : {"org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Properties",
                                 "org.freedesktop.DBus.Peer"})
        QVERIFY2(interfaces.contains(QLatin1String(standard)), standard);
}

void TestWardendRoot::userKillsOnlyOwnHolders()
{
    const QString box = m_tmp.filePath(QStringLiteral("box"));
    const QString file = box + QStringLiteral("/held.txt");
    QVERIFY(QDir().mkpath(box));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The box and the file belong to the test account, so the user's request concerns their own
    // directory, while m_tmp stays root's.
    QVERIFY(::chown(QFile::encodeName(box).constData(), m_uid, m_gid) == 0);
    QVERIFY(::chown(QFile::encodeName(file).constData(), m_uid, m_gid) == 0);
    // The file is set to 0644 and the box to 0755, so holders running as other accounts can still
    // open the file.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(box, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));

    FileHolder own;
    FileHolder nobody;
    FileHolder root;
    FileHolder mixed;
    QVERIFY(own.start({file}, 1, asUser()));
    // This holder has neither the test account's real nor its effective uid.
    QVERIFY(nobody.start({file}, 1, {"--reuid=65534", "--regid=65534", "--clear-groups"}));
    // With no setpriv options, this holder runs as the test process itself, which is root.
    QVERIFY(root.start({file}));
    // The user's real uid, another effective one: not the user's to kill.
    QVERIFY(mixed.start({file}, 1,
                        {QStringLiteral("--ruid=%1").arg(m_uid), "--euid=65534", QStringLiteral("--regid=%1").arg(m_gid),
                         "--clear-groups"}));

    // The user sees every holder's file, once.
    const QString listed = callAsUser(QStringLiteral("get_allRunFileList"), box);
    QVERIFY2(listed.contains(QLatin1String("int32 0")), qPrintable(listed));
    QCOMPARE(listed.count(QLatin1String("string \"held.txt\"")), 2); // both members of one item

    // Asking for someone else's directory changes nothing.
    const QString refused = callAsUser(QStringLiteral("kill_allProcessSignal"), m_tmp.path());
    // m_tmp belongs to root, so the daemon refuses the user with AccessDenied and kills nothing
    // there.
    QVERIFY2(refused.contains(QLatin1String("org.freedesktop.DBus.Error.AccessDenied")), qPrintable(refused));

    const QString killed = callAsUser(QStringLiteral("kill_allProcessSignal"), box);
    QVERIFY2(killed.contains(QLatin1String("int32 0")), qPrintable(killed));
    QVERIFY(own.waitForDeath(10000));
    // The 200 ms wait only shows that the holder was not killed at once; isAlive then confirms all
    // three foreign holders survived the user's call.
    QVERIFY(!nobody.waitForDeath(200));
    QVERIFY(nobody.isAlive());
    QVERIFY(root.isAlive());
    QVERIFY(mixed.isAlive());

    // Root's request reaches every holder.
    const QDBusMessage reply = callAsRoot(QStringLiteral("kill_allProcessSignal"), {box});
    // Root calls directly over Qt D-Bus, and the reply's first argument is the status, 0 here.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).toInt(), 0);
    QVERIFY(nobody.waitForDeath(10000));
    QVERIFY(root.waitForDeath(10000));
    QVERIFY(mixed.waitForDeath(10000));
}

// Root may ask about any user name; this name is arbitrary and starts with no recorded state.
void TestWardendRoot::rootNamesAnyUser()
{
    const QString name = QStringLiteral("wardend-root-test-someone");
    QCOMPARE(callAsRoot(QStringLiteral("is_certificationRequired"), {name}).arguments().value(0), QVariant(true));
    // 600 is the interval that an unseen name gets.
    QCOMPARE(callAsRoot(QStringLiteral("get_certificationInterval"), {name}).arguments().value(0), QVariant(600));
    // set_certificationPassed has no out arguments, so only the reply type is checked.
    QCOMPARE(callAsRoot(QStringLiteral("set_certificationPassed"), {name}).type(), QDBusMessage::ReplyMessage);
    // Once the name has passed, certification is no longer required.
    QCOMPARE(callAsRoot(QStringLiteral("is_certificationRequired"), {name}).arguments().value(0), QVariant(false));
    // Two names never share state.
    QCOMPARE(callAsRoot(QStringLiteral("is_certificationRequired"), {name + QLatin1Char('2')}).arguments().value(0),
             QVariant(true));
}

// A QCoreApplication is enough here, because the bus and QProcess need an application object but
// no GUI.
QTEST_GUILESS_MAIN(TestWardendRoot)
#include "tst_wardend_root.moc"
