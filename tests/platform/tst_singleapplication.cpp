// SPDX-License-Identifier: GPL-3.0-or-later
// One manager per user and display: a second start must reach the first one,
// and a first one that crashed must never lock the user out.
//
// The test binary doubles as the other instance: "--send TEXT" sends TEXT and
// exits 0 (sent), 2 (not confirmed) or 3 (no instance running); "--serve"
// prints "primary" or "secondary", then "message:TEXT" for the first message
// and exits.
#include <QtTest>
#include <QWidget>
#include <odk/QtSingleApplication>

#include <memory>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "TestEnv.h"

namespace {

QString fallbackDir()
{
    // Per effective uid, e.g. "/tmp/odk-alm-1000" for euid 1000. The tests expect the library to
    // use exactly this path when XDG_RUNTIME_DIR is unset or open to others.
    return QStringLiteral("/tmp/odk-alm-%1").arg(::geteuid());
}

// Runs one more instance of this binary, or of another program such as setpriv. The child gets its
// own environment, its stderr is forwarded, and its stdout is kept for nextLine(). The destructor
// kills a child that is still running, so a failed check does not leave an instance holding a lock
// into the next test.
class Child
{
public:
    explicit Child(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                   const QString &program = QCoreApplication::applicationFilePath())
    {
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(program, args);
    }
    ~Child()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // Keeps the event loop turning, so that this process can answer the child.
    int finish()
    {
        if (proc.state() != QProcess::NotRunning) {
            QSignalSpy done(&proc, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
            // The 20 s limit gives -1 on timeout, and a crash also gives -1. Both differ from the
            // codes the child modes use (0, 2 and 3).
            if (!done.wait(20000))
                return -1;
        }
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
    QString nextLine()
    {
        QElapsedTimer clock;
        clock.start();
        // Waits for a whole line for up to 20 s, in 200 ms slices. The slices let the loop notice
        // that the child exited, which no readyRead would report.
        while (!proc.canReadLine() && clock.elapsed() < 20000) {
            // An exited child with no complete line left will send nothing more. The null string
            // returned then fails the caller's comparison against "primary" or "message:...".
            if (proc.state() == QProcess::NotRunning && !proc.canReadLine())
                return QString();
            QSignalSpy more(&proc, &QProcess::readyReadStandardOutput);
            more.wait(200);
        }
        // trimmed() drops the newline that Qt::endl wrote.
        return QString::fromUtf8(proc.readLine()).trimmed();
    }
    QProcess proc;
};

QProcessEnvironment envWith(const QString &key, const QString &value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A null value removes the variable, so the "no display" row runs with DISPLAY unset. An empty
    // but non-null value would be inserted as an empty variable.
    if (value.isNull())
        env.remove(key);
    else
        env.insert(key, value);
    return env;
}

// Another display, served without an X server.
QProcessEnvironment otherDisplay(const QString &display)
{
    QProcessEnvironment env = envWith(QStringLiteral("DISPLAY"), display);
    // The offscreen platform lets the child start without an X server for DISPLAY. The DISPLAY
    // value still decides which instance the child finds.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void removeFallbackDir()
{
    const QString dir = fallbackDir();
    QFileInfo info(dir);
    // A planted symlink is removed itself instead of being followed, so the scratch directory it
    // points to is left alone.
    if (info.isSymLink())
        QFile::remove(dir);
    else if (info.exists())
        QDir(dir).removeRecursively();
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT
public:
    // m_app is the application created in main(). It started first and is the instance that --send
    // children on our display talk to.
    explicit TestSingleApplication(odk::QtSingleApplication *app) : m_app(app) {}

private Q_SLOTS:
    // Runs before and after each test function, so a directory planted or created by
    // fallbackDirectory does not reach another test.
    void init() { removeFallbackDir(); }
    void cleanup() { removeFallbackDir(); }

    void firstInstanceIsPrimary()
    {
        QVERIFY(!m_app->isRunning());
        // This process must be the primary instance. With no other instance to take the message,
        // sendMessage must report failure within 100 ms.
        QVERIFY(!m_app->sendMessage(QStringLiteral("to nobody"), 100));
    }

    void messageRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("raise") << QStringLiteral("raise_window_noop");
        QTest::newRow("unicode") << QStringLiteral("保护箱 ✓ ü");
        // Even an empty string must arrive as exactly one message. The 120000-character row is far
        // larger than one socket read.
        QTest::newRow("empty") << QString();
        QTest::newRow("long, arrives in pieces") << QString(120000, QLatin1Char('x'));
    }
    void messageRoundTrip()
    {
        QFETCH(QString, text);
        QSignalSpy received(m_app, &odk::QtSingleApplication::messageReceived);
        // The child exits 0 only after its send was confirmed. The signal may already have fired
        // while finish() ran the event loop, hence the isEmpty check before waiting.
        Child second({QStringLiteral("--send"), text});
        QCOMPARE(second.finish(), 0);
        if (received.isEmpty())
            QVERIFY(received.wait(5000));
        // Exactly one emission, so a long message must not be split into several messages.
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toString(), text);
    }

    void scopedPerDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("exitCode");
        const QString ours = qEnvironmentVariable("DISPLAY");
        QTest::newRow("same display") << ours << 0;
        // The ".0" row expects the screen number to be ignored when scoping. Another display, or
        // none, expects exit 3 because the child finds no instance.
        QTest::newRow("same display, screen 0") << ours + QLatin1String(".0") << 0;
        QTest::newRow("other display") << QStringLiteral(":4242") << 3;
        QTest::newRow("no display") << QString() << 3;
    }
    void scopedPerDisplay()
    {
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        // otherDisplay also switches the child to offscreen, so only the DISPLAY value separates
        // these rows.
        Child second({QStringLiteral("--send"), QStringLiteral("hello")}, otherDisplay(display));
        QCOMPARE(second.finish(), exitCode);
    }

    void activation_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("activateOnMessage");
        QTest::addColumn<bool>("expectRaised");
        QTest::newRow("minimized window is restored") << true << true << true;
        QTest::newRow("activation off") << true << false << false;
        QTest::newRow("hidden window stays hidden") << false << true << false;
    }
    void activation()
    {
        QFETCH(bool, shown);
        QFETCH(bool, activateOnMessage);
        QFETCH(bool, expectRaised);
        // The other window holds activation before the message arrives, so a raise shows up as the
        // active window changing to window.
        QWidget other;
        QWidget window;
        window.resize(200, 100);
        other.resize(200, 100);
        other.show();
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Minimized only after being exposed. In the first row the message must then restore
            // the window.
            window.setWindowState(Qt::WindowMinimized);
        }
        other.activateWindow();
        // Activation is confirmed before the message is sent, so the later activeWindow checks
        // reflect the message alone.
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        // The second argument decides whether a message activates the window.
        m_app->setActivationWindow(&window, activateOnMessage);
        QCOMPARE(m_app->activationWindow(), &window);
        QSignalSpy received(m_app, &odk::QtSingleApplication::messageReceived);
        Child second({QStringLiteral("--send"), QStringLiteral("raise_window_noop")});
        QCOMPARE(second.finish(), 0);
        if (received.isEmpty())
            QVERIFY(received.wait(5000));
        // Lets any activation queued by the message run before the state is checked.
        QCoreApplication::processEvents();

        QCOMPARE(window.isVisible(), shown);
        // Expects minimized exactly when the window was shown and not raised. A hidden window
        // never had the minimized state set.
        QCOMPARE(bool(window.windowState() & Qt::WindowMinimized), shown && !expectRaised);
        if (expectRaised)
            QTRY_COMPARE(QApplication::activeWindow(), &window);
        else
            QCOMPARE(QApplication::activeWindow(), &other);
        // Cleared because window is local and is destroyed when this function returns.
        m_app->setActivationWindow(nullptr);
    }

    // A kill -9 leaves the lock and the socket behind; the next start must
    // take them over and serve messages.
    void takesOverAfterCrash()
    {
        // A display of its own gives this test a separate lock and socket. Both are found in
        // XDG_RUNTIME_DIR by names containing "4343", and QDir::System is needed for the socket to
        // be listed.
        const QProcessEnvironment env = otherDisplay(QStringLiteral(":4343"));
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        const QStringList leftovers{QStringLiteral("*4343*")};
        {
            Child first({QStringLiteral("--serve")}, env);
            QCOMPARE(first.nextLine(), QStringLiteral("primary"));
            QCOMPARE(runtime.entryList(leftovers, QDir::System | QDir::Files).count(), 2);
            // SIGKILL gives the child no chance to remove its files. The destructor at the end of
            // the scope then finds the process already finished.
            first.proc.kill();
            QVERIFY(first.proc.waitForFinished(5000));
            QCOMPARE(first.proc.exitStatus(), QProcess::CrashExit);
        }
        // Both leftovers are still present after the crash.
        QCOMPARE(runtime.entryList(leftovers, QDir::System | QDir::Files).count(), 2);

        // The new instance must become primary despite the stale lock and socket, and must then
        // accept a message.
        Child next({QStringLiteral("--serve")}, env);
        QCOMPARE(next.nextLine(), QStringLiteral("primary"));
        Child third({QStringLiteral("--send"), QStringLiteral("after the crash")}, env);
        QCOMPARE(third.finish(), 0);
        QCOMPARE(next.nextLine(), QStringLiteral("message:after the crash"));
        // The --serve handler quits after its first message, so exit 0 is a clean exit, after
        // which both files must be gone.
        QCOMPARE(next.finish(), 0);
        // A clean exit leaves nothing behind.
        QCOMPARE(runtime.entryList(leftovers, QDir::System | QDir::Files), QStringList());
    }

    // Instances started together: exactly one may serve.
    void simultaneousStarts()
    {
        const QProcessEnvironment env = otherDisplay(QStringLiteral(":4545"));
        std::vector<std::unique_ptr<Child>> children;
        // All four start without waiting for one another, so they race for the lock on ":4545".
        // Secondaries exit 3 at once, and the primary serves until its destructor kills it.
        for (int i = 0; i < 4; ++i)
            children.push_back(std::make_unique<Child>(QStringList{QStringLiteral("--serve")}, env));
        QStringList roles;
        for (auto &child : children)
            roles << child->nextLine();
        // Four lines in total. A child that printed nothing yields an empty string and fails both
        // counts.
        QCOMPARE(roles.count(QStringLiteral("primary")), 1);
        QCOMPARE(roles.count(QStringLiteral("secondary")), 3);
    }

    // Another account on the same display runs its own instance, and its
    // messages never reach ours, whether or not it sees our runtime dir.
    void scopedPerUser_data()
    {
        QTest::addColumn<bool>("shareRuntimeDir");
        QTest::newRow("own runtime dir") << false;
        QTest::newRow("our runtime dir") << true;
    }
    void scopedPerUser()
    {
        QFETCH(bool, shareRuntimeDir);
        // setpriv can switch to another uid only as root. The account defaults to "safedesk-test"
        // and can be changed through SAFEDESK_TEST_USER.
        if (!TestEnv::isRoot())
            QSKIP("needs root to start the other account's instances");
        const QString user = qEnvironmentVariable("SAFEDESK_TEST_USER", QStringLiteral("safedesk-test"));
        // id -u exits non-zero when the account does not exist.
        if (QProcess::execute(QStringLiteral("id"), {QStringLiteral("-u"), user}) != 0)
            QSKIP("no test account");
        QProcessEnvironment env = otherDisplay(qEnvironmentVariable("DISPLAY"));
        // Without XDG_RUNTIME_DIR the other account uses its own fallback directory, keyed by its
        // uid. With ours it sees our runtime directory and must still not reach our instance.
        if (!shareRuntimeDir)
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // setpriv sets real and effective uid and gid and initializes supplementary groups for the
        // account, then runs this binary. "--" ends setpriv's own options.
        const QStringList asUser{QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
                                 QStringLiteral("--init-groups"), QStringLiteral("--"),
                                 QCoreApplication::applicationFilePath()};

        QSignalSpy ours(m_app, &odk::QtSingleApplication::messageReceived);
        const QString setpriv = QStringLiteral("setpriv");
        Child theirs(asUser + QStringList{QStringLiteral("--serve")}, env, setpriv);
        QCOMPARE(theirs.nextLine(), QStringLiteral("primary"));
        Child second(asUser + QStringList{QStringLiteral("--send"), QStringLiteral("theirs")}, env, setpriv);
        QCOMPARE(second.finish(), 0);
        QCOMPARE(theirs.nextLine(), QStringLiteral("message:theirs"));
        QCOMPARE(theirs.finish(), 0);
        QCoreApplication::processEvents();
        // None of their messages may reach ours. processEvents first delivers anything already
        // queued.
        QCOMPARE(ours.count(), 0);
    }

    // Without XDG_RUNTIME_DIR (or with one others can enter) the lock lives
    // in a directory of our own under /tmp, which someone else may have
    // prepared for us: then we do without, rather than use it.
    void fallbackDirectory_data()
    {
        QTest::addColumn<QString>("runtimeDir");
        QTest::addColumn<QString>("prepared");
        // runtimeDir "open" supplies an XDG_RUNTIME_DIR with mode 0777. prepared plants a symlink
        // or a 0777 directory at fallbackDir() before the first start. usable says whether the
        // second instance should reach the first.
        QTest::addColumn<bool>("usable");
        QTest::newRow("no runtime dir") << QString() << QString() << true;
        QTest::newRow("runtime dir open to others") << QStringLiteral("open") << QString() << true;
        QTest::newRow("symlink planted") << QString() << QStringLiteral("symlink") << false;
        QTest::newRow("directory open to others") << QString() << QStringLiteral("open") << false;
    }
    void fallbackDirectory()
    {
        QFETCH(QString, runtimeDir);
        QFETCH(QString, prepared);
        QFETCH(bool, usable);

        QTemporaryDir scratchDir(QDir::homePath() + QLatin1String("/alm-XXXXXX"));
        QVERIFY(scratchDir.isValid());
        const QString scratch = scratchDir.path();
        QProcessEnvironment env = otherDisplay(QStringLiteral(":4444"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtimeDir == QLatin1String("open")) {
            const QString open = scratch + QLatin1String("/runtime");
            QVERIFY(QDir().mkdir(open));
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), open);
        }
        if (prepared == QLatin1String("symlink"))
            QVERIFY(QFile::link(scratch, fallbackDir()));
        else if (prepared == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(fallbackDir()));
            QCOMPARE(::chmod(QFile::encodeName(fallbackDir()).constData(), 0777), 0);
        }

        Child first({QStringLiteral("--serve")}, env);
        // The first instance still reports primary when the fallback directory is refused; only
        // the second instance's result differs.
        QCOMPARE(first.nextLine(), QStringLiteral("primary"));
        Child second({QStringLiteral("--send"), QStringLiteral("hello")}, env);
        if (usable) {
            QCOMPARE(second.finish(), 0);
            QCOMPARE(first.nextLine(), QStringLiteral("message:hello"));
            struct stat st;
            QCOMPARE(::lstat(QFile::encodeName(fallbackDir()).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            // lstat does not follow links, so a planted symlink would fail S_ISDIR. The directory
            // must be 0700 and owned by our euid, even with the umask at 0.
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(st.st_uid, ::geteuid());
        } else {
            // Exit 3 means the second instance found no running instance to send to.
            QCOMPARE(second.finish(), 3);
            // Nothing was created through the planted path.
            QCOMPARE(QDir(fallbackDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                     QStringList());
        }
    }

private:
    odk::QtSingleApplication *m_app;
};

int main(int argc, char **argv)
{
    ::umask(0);  // as the manager runs: every mode must be explicit
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--send" && argc > 2) {
        const QString text = QString::fromLocal8Bit(argv[2]);
        // With argc 1, QtSingleApplication sees only the program name and not "--send TEXT".
        int childArgc = 1;
        odk::QtSingleApplication app(childArgc, argv);
        // Exit codes: 3 when no instance runs, 2 when the send is not confirmed within 5 s, and 0
        // when it was sent.
        if (!app.isRunning())
            return 3;
        return app.sendMessage(text, 5000) ? 0 : 2;
    }
    if (mode == "--serve") {
        int childArgc = 1;
        odk::QtSingleApplication app(childArgc, argv);
        QTextStream out(stdout);
        // The role is the first line nextLine() reads. Qt::endl flushes it so the parent sees it
        // at once.
        out << (app.isRunning() ? "secondary" : "primary") << Qt::endl;
        if (app.isRunning())
            return 3;
        // The primary prints its first message and quits, so exit 0 from --serve means one message
        // was served and the exit was clean.
        QObject::connect(&app, &odk::QtSingleApplication::messageReceived, &app, [&](const QString &m) {
            out << "message:" << m << Qt::endl;
            app.quit();
        });
        return app.exec();
    }
    odk::QtSingleApplication app(argc, argv);
    // Lets QSignalSpy record the ExitStatus argument of QProcess::finished in Child::finish().
    qRegisterMetaType<QProcess::ExitStatus>();
    TestSingleApplication test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
