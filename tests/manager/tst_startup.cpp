// SPDX-License-Identifier: GPL-3.0-or-later
// The real safedesk binary, started as a user would start it. StartupProbe
// (preloaded) reports what appears on screen and drives the authentication
// dialog; the X server is asked directly whether the window is mapped.
#include <QtTest>

#include "TestEnv.h"

#include <kistadm.h>
#include <libaudit.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <X11/Xlib.h>

namespace {
// The directory is created under the home directory if missing; each Safedesk run names its probe,
// quit and log files after its own name there.
QString scratch()
{
    const QString dir = QDir::homePath() + QStringLiteral("/startup-test");
    QDir().mkpath(dir);
    return dir;
}

// An empty list when the file cannot be opened, as before the probe has written anything; empty
// lines are dropped.
QStringList readLog(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lines of the probe's log without the leading process id.
QStringList observations(const QString &path, qint64 pid = 0)
{
    // A pid of 0 keeps every line; otherwise only lines whose first word equals the pid are kept.
    // "1234 main window: Dazi Dade" with pid 1234 gives "main window: Dazi Dade".
    QStringList out;
    for (const QString &line : readLog(path)) {
        const int space = line.indexOf(QLatin1Char(' '));
        if (pid && line.left(space).toLongLong() != pid)
            continue;
        out << line.mid(space + 1);
    }
    return out;
}

// One run of the real binary with the probe preloaded: the constructor prepares files and
// environment, start() launches it, waitFor() polls the probe log, and quit() or finish() collects
// the exit code.
class Safedesk
{
public:
    explicit Safedesk(const QString &name, const QString &passwords = QString(),
                      const QProcessEnvironment &extra = QProcessEnvironment())
    {
        const QString dir = scratch();
        logPath = dir + QStringLiteral("/") + name + QStringLiteral(".probe");
        quitPath = dir + QStringLiteral("/") + name + QStringLiteral(".quit");
        appLogPath = dir + QStringLiteral("/") + name + QStringLiteral(".log");
        // Files from an earlier run with the same name are removed so that old observations cannot
        // satisfy waitFor.
        QFile::remove(logPath);
        QFile::remove(quitPath);
        QFile::remove(appLogPath);
        env = QProcessEnvironment::systemEnvironment();
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        // The probe is appended to any existing LD_PRELOAD rather than replacing it.
        env.insert(QStringLiteral("LD_PRELOAD"),
                   preload.isEmpty() ? QStringLiteral(SAFEDESK_PROBE) : preload + QStringLiteral(":" SAFEDESK_PROBE));
        env.insert(QStringLiteral("SAFEDESK_PROBE_LOG"), logPath);
        env.insert(QStringLiteral("SAFEDESK_PROBE_QUIT"), quitPath);
        // The comma-separated passwords are handed to the probe, which drives the authentication
        // dialog with them; endToEnd passes a wrong one first.
        env.insert(QStringLiteral("SAFEDESK_PROBE_PASSWORDS"), passwords);
        // The program's log goes to a file that appLog() reads back.
        env.insert(QStringLiteral("TEVU_LOG4QT_BACKEND"), QStringLiteral("file"));
        env.insert(QStringLiteral("TEVU_LOG4QT_FILE"), appLogPath);
        // Inserted last, so the caller's variables override any of the same name set above.
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
    }

    qint64 start()
    {
        process.setProcessEnvironment(env);
        // The child's output goes straight to the test's own console.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(SAFEDESK_BIN), QStringList());
        // The result of waitForStarted is not checked; processId() is 0 when the start failed.
        process.waitForStarted();
        return process.processId();
    }

    // Polls the probe log every 50 ms while qWait keeps the event loop turning; once the process
    // has exited, the log is read one last time, since the probe may have written just before the
    // exit.
    bool waitFor(const QString &observation, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (observations(logPath).contains(observation))
                return true;
            if (process.state() == QProcess::NotRunning)
                return observations(logPath).contains(observation);
            QTest::qWait(50);
        }
        return false;
    }

    // Asks the probe to close every window, then waits for the exit.
    int quit()
    {
        // Creating the empty file is the request; the temporary QFile closes it at once.
        QFile(quitPath).open(QIODevice::WriteOnly);
        return finish();
    }

    // -1000 means the run outlived the timeout and was killed, -1001 that it crashed; neither can
    // be a normal exit code, which lies from 0 to 255.
    int finish(int ms = 30000)
    {
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(ms)) {
            process.kill();
            process.waitForFinished();
            return -1000;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1001;
    }

    QString appLog() const
    {
        QFile f(appLogPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QProcessEnvironment env;
    QProcess process;
    QString logPath;
    QString quitPath;
    QString appLogPath;
};

// xdotool exits with a non-zero code when nothing matches; --onlyvisible keeps only mapped
// windows, and the ^ and $ make the title match whole.
bool mappedWindowNamed(const QString &title)
{
    QProcess x;
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QStringLiteral("^") + title + QStringLiteral("$")});
    return x.waitForFinished(10000) && x.exitCode() == 0 && !x.readAllStandardOutput().trimmed().isEmpty();
}
// Xvfb runs no window manager, and without one a request to activate a
// window goes nowhere. This keeps to what the raise checks need: it honours
// _NET_ACTIVE_WINDOW requests, as desktop window managers do, and first
// gives the focus to a window of its own, so that a window that ends up
// active was raised by somebody's request.
class FocusKeeper
{
public:
    // The stop flag is set first, so the serving loop, which checks it at least every 100 ms, ends
    // before the join; the display is closed only after the thread that uses it is gone.
    ~FocusKeeper()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }

    // Returns false when no display opens or the decoy does not get the focus; the serving thread
    // starts only on success.
    bool start()
    {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            return false;
        // A window that went away between a request and our answer is no
        // reason to end the test process (Xlib's default).
        XSetErrorHandler([](Display *, XErrorEvent *e) {
            qWarning("focus keeper: X error %d on request %d", int(e->error_code), int(e->request_code));
            return 0;
        });
        const Window root = DefaultRootWindow(m_dpy);
        m_activeAtom = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
        // Activation requests are client messages sent to the root window with the substructure
        // masks, so listening on the root catches them.
        XSelectInput(m_dpy, root, SubstructureNotifyMask);
        const Window decoy = XCreateSimpleWindow(m_dpy, root, 0, 0, 64, 64, 0, 0, 0);
        XStoreName(m_dpy, decoy, "decoy");
        XMapRaised(m_dpy, decoy);
        // The map request must be processed before the focus can be given to the window.
        XSync(m_dpy, False);
        XSetInputFocus(m_dpy, decoy, RevertToPointerRoot, CurrentTime);
        XSync(m_dpy, False);
        Window focus = 0;
        int revert = 0;
        // The decoy must really hold the focus, so that any window found active later got there
        // through a request.
        XGetInputFocus(m_dpy, &focus, &revert);
        if (focus != decoy) {
            qWarning("focus keeper: the focus is on %lx, not on its window %lx", focus, decoy);
            return false;
        }
        m_thread = std::thread([this] { serve(); });
        return true;
    }

private:
    void serve()
    {
        while (!m_stop) {
            // poll waits at most 100 ms, so the stop flag is seen at least that often; XPending
            // then drains every event already queued.
            pollfd p{ConnectionNumber(m_dpy), POLLIN, 0};
            ::poll(&p, 1, 100);
            while (XPending(m_dpy)) {
                XEvent ev;
                XNextEvent(m_dpy, &ev);
                if (ev.type != ClientMessage || ev.xclient.message_type != m_activeAtom)
                    continue;
                // The window named in the client message is the one asking to be activated.
                XRaiseWindow(m_dpy, ev.xclient.window);
                XSetInputFocus(m_dpy, ev.xclient.window, RevertToPointerRoot, CurrentTime);
                XFlush(m_dpy);
            }
        }
    }

    Display *m_dpy = nullptr;
    Atom m_activeAtom = 0;
    // Atomic because the destructor sets it on the test thread while serve() reads it on its own.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    void needLoggedInUser()
    {
        // Both checks skip rather than fail, so these tests run only under a harness that logs in
        // the test account.
        if (TestEnv::isRoot())
            QSKIP("runs as the test account");
        if (audit_getloginuid() != geteuid())
            QSKIP("needs a login uid equal to the effective uid (harness LOGINUID)");
    }

private Q_SLOTS:
    // Authenticated after one wrong password, the main window lists the
    // boxes made through the library; a second start only raises it.
    void endToEnd()
    {
        needLoggedInUser();
        // The boxes are made through the library before the program starts, so the main window
        // must list them.
        QCOMPARE(box_init(), 0);
        QCOMPARE(box_create("alpha"), 0);
        QCOMPARE(box_create("beta"), 0);

        // Only the window's own reaction to a second start may raise it.
        QProcessEnvironment onlySlots;
        onlySlots.insert(QStringLiteral("SAFEDESK_PROBE_SLOTS_RAISE"), QStringLiteral("1"));
        Safedesk app(QStringLiteral("e2e"), QStringLiteral("not-my-password,") + TestEnv::testPassword(), onlySlots);
        const qint64 pid = app.start();
        QVERIFY(app.waitFor(QStringLiteral("main window: Dazi Dade")));
        QStringList seen = observations(app.logPath, pid);
        // The "qt text" and "font" lines depend on the locale, so they are removed and only the
        // remaining order is compared.
        seen.erase(std::remove_if(seen.begin(), seen.end(),
                                  [](const QString &l) {
                                      return l.startsWith(QLatin1String("qt text: "))
                                          || l.startsWith(QLatin1String("font: "));
                                  }),
                   seen.end());
        const QStringList expected = {
            QStringLiteral("authentication dialog shown"),
            QStringLiteral("authentication message: Password authentication failed"),
            QStringLiteral("main window: Dazi Dade"),
            QStringLiteral("boxes: alpha,beta"),
            QStringLiteral("status: Dazi Dade: 2 items"),
        };
        // Only the first five observations must match; later ones may follow.
        QCOMPARE(seen.mid(0, expected.size()), expected);
        QVERIFY(mappedWindowNamed(QStringLiteral("Dazi Dade")));
        // Start-up made the notification file for every user's processes.
        const QFileInfo watcher(QStringLiteral("/tmp/box-watcher"));
        QVERIFY(watcher.isFile());
        // Both the read and the write bit for others must be set.
        QCOMPARE(int(watcher.permissions() & (QFile::WriteOther | QFile::ReadOther)),
                 int(QFile::WriteOther | QFile::ReadOther));

        // Started after the main window is up and before the second start, so the decoy holds the
        // focus and only a raise can move it.
        FocusKeeper focus;
        QVERIFY(focus.start());
        Safedesk second(QStringLiteral("e2e-second"));
        second.start();
        // The second run must exit with 0 within 15 s, and its empty probe log shows that it put
        // nothing on screen.
        QCOMPARE(second.finish(15000), 0);
        QVERIFY(observations(second.logPath).isEmpty());
        QVERIFY(app.waitFor(QStringLiteral("message received: raise_window_noop")));
        // The active window after the message must be the one whose class is Vaultry, the same
        // name textsOf uses for the main window's texts.
        QVERIFY(app.waitFor(QStringLiteral("active after message: Vaultry")));

        QCOMPARE(app.quit(), 0);
    }

    // While the first instance still waits for the password, a second start
    // raises that dialog and exits without showing anything.
    void pendingDialogIsRaised()
    {
        needLoggedInUser();
        // An existing notification file is left as it is.
        QFile watcher(QStringLiteral("/tmp/box-watcher"));
        // ReadWrite creates the file if it is missing; emptying it and writing "4242" gives known
        // content to compare after the run.
        QVERIFY(watcher.open(QIODevice::ReadWrite));
        QVERIFY(watcher.resize(0));
        QCOMPARE(watcher.write("4242"), qint64(4));
        watcher.close();
        Safedesk app(QStringLiteral("pending"));
        app.start();
        QVERIFY(app.waitFor(QStringLiteral("authentication dialog shown")));

        FocusKeeper focus;
        QVERIFY(focus.start());
        Safedesk second(QStringLiteral("pending-second"));
        second.start();
        QCOMPARE(second.finish(15000), 0);
        QVERIFY(observations(second.logPath).isEmpty());
        QVERIFY(app.waitFor(QStringLiteral("message received: raise_window_noop")));
        QVERIFY(app.waitFor(QStringLiteral("active after message: PamAuthenticDialog")));

        QVERIFY(watcher.open(QIODevice::ReadOnly));
        // Content left unchanged shows the start did not rewrite an existing file.
        QCOMPARE(watcher.readAll(), QByteArray("4242"));

        // Leaving the dialog ends the program without the main window.
        QCOMPARE(app.quit(), 0);
        // Checked across every process in the log, not just the first run's.
        QVERIFY(!observations(app.logPath).contains(QStringLiteral("main window: Dazi Dade")));
    }

    // Qt's own texts follow LANG; a Tibetan locale gets the bundled font.
    void language_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("observation");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN.UTF-8") << QStringLiteral("qt text: 取消");
        QTest::newRow("en_US") << QStringLiteral("en_US.UTF-8") << QStringLiteral("qt text: Cancel");
        // An empty observation is filled in at run time, depending on the installed translation
        // file.
        QTest::newRow("zh_TW without Qt's file") << QStringLiteral("zh_TW.UTF-8") << QString();
        QTest::newRow("Tibetan") << QStringLiteral("bo_CN.UTF-8") << QStringLiteral("font: Tibetan Machine Uni");
    }
    void language()
    {
        QFETCH(QString, lang);
        QFETCH(QString, observation);
        needLoggedInUser();
        if (lang.startsWith(QLatin1String("bo"))
            && !QFile::exists(QStringLiteral("/usr/share/fonts/truetype/tibetan-machine/TibetanMachineUni.ttf")))
            QSKIP("no Tibetan font was there to embed");
        if (observation.isEmpty()) {
            // Qt's zh_TW file, when the system has it; the start must not
            // depend on it.
            const bool have = QFile::exists(QStringLiteral("/usr/share/qt5/translations/qt_zh_TW.qm"));
            observation = have ? QStringLiteral("qt text: 取消") : QStringLiteral("qt text: Cancel");
        }
        QProcessEnvironment e;
        e.insert(QStringLiteral("LANG"), lang);
        // LC_ALL is set as well, so it overrides any inherited LC_* setting.
        e.insert(QStringLiteral("LC_ALL"), lang);
        Safedesk app(QStringLiteral("lang"), QString(), e);
        app.start();
        QVERIFY(app.waitFor(QStringLiteral("authentication dialog shown")));
        QVERIFY2(observations(app.logPath).contains(observation), qPrintable(observations(app.logPath).join('\n')));
        QCOMPARE(app.quit(), 0);
    }

    // A Chinese desktop: only LANG names the language. The catalogues are
    // the build's, mounted where the program and the library open them.
    static QProcessEnvironment chineseDesktop()
    {
        QProcessEnvironment e;
        e.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            e.insert(QString::fromLatin1(name), QString());
        // Asks the probe to write "texts <class>:" lines that textsOf reads.
        e.insert(QStringLiteral("SAFEDESK_PROBE_TEXTS"), QStringLiteral("1"));
        return e;
    }

    static QStringList textsOf(const QString &logPath, const QString &className)
    {
        // Takes the first line for the class and splits it at '|': "texts Vaultry: 新建|删除" gives
        // {"新建", "删除"}; an empty list while the class has not reported yet, which QTRY_VERIFY
        // below polls for.
        const QString prefix = QStringLiteral("texts %1: ").arg(className);
        for (const QString &line : observations(logPath))
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).split(QLatin1Char('|'));
        return {};
    }

    // The authentication dialog, the main window and the library's create
    // dialog opened from its "New" button all speak Chinese.
    void chineseWindows()
    {
        needLoggedInUser();
        QCOMPARE(box_init(), 0);
        QCOMPARE(box_create("alpha"), 0);
        QProcessEnvironment e = chineseDesktop();
        // The probe clicks the button of this object name, which opens the library's create
        // dialog.
        e.insert(QStringLiteral("SAFEDESK_PROBE_CLICK"), QStringLiteral("newBtn"));
        Safedesk app(QStringLiteral("zh"), TestEnv::testPassword(), e);
        app.start();
        QVERIFY(app.waitFor(QStringLiteral("main window: Dazi Dade")));
        QVERIFY(app.waitFor(QStringLiteral("status: 保护箱：1 个")));
        // The create dialog reports its texts only after the click, so this waits up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!textsOf(app.logPath, QStringLiteral("BoxCreateDialog")).isEmpty(), 30000);

        const QStringList auth = textsOf(app.logPath, QStringLiteral("PamAuthenticDialog"));
        for (const QString &text : {QStringLiteral("执行此操作需要进行用户认证"), QStringLiteral("请输入用户密码以允许此操作"),
                                    QStringLiteral("认证"), QStringLiteral("取消")})
            QVERIFY2(auth.contains(text), qPrintable(text + QStringLiteral(" not in ") + auth.join('|')));

        const QStringList main = textsOf(app.logPath, QStringLiteral("Vaultry"));
        for (const QString &text : {QStringLiteral("我的保护箱"), QStringLiteral("新建"), QStringLiteral("删除"),
                                    QStringLiteral("设置")})
            QVERIFY2(main.contains(text), qPrintable(text + QStringLiteral(" not in ") + main.join('|')));

        const QStringList create = textsOf(app.logPath, QStringLiteral("BoxCreateDialog"));
        for (const QString &text : {QStringLiteral("新建保护箱"), QStringLiteral("名称"), QStringLiteral("加密"),
                                    QStringLiteral("确定(O)"), QStringLiteral("取消(C)")})
            QVERIFY2(create.contains(text), qPrintable(text + QStringLiteral(" not in ") + create.join('|')));
        QCOMPARE(app.quit(), 0);
    }

    void chinesePrompt()
    {
        needLoggedInUser();
        QProcessEnvironment e = chineseDesktop();
        // Makes the system report the feature as unsupported, so a prompt appears instead of the
        // authentication dialog.
        e.insert(QStringLiteral("KISTADM_DISABLE"), QStringLiteral("1"));
        Safedesk app(QStringLiteral("zh-unsupported"), QString(), e);
        app.start();
        QVERIFY(app.waitFor(QStringLiteral("prompt: 当前系统不支持 Ondrel Dazi Dade 相关功能！")));
        // No quit file is written: the run must end with code 0 on its own within finish's 30 s,
        // otherwise -1000 is returned.
        QCOMPARE(app.finish(), 0);
        const QStringList prompt = textsOf(app.logPath, QStringLiteral("BoxMessageBox"));
        QVERIFY2(prompt.contains(QStringLiteral("确定")), qPrintable(prompt.join('|')));
    }

    void refusesRoot()
    {
        if (!TestEnv::isRoot())
            QSKIP("needs root");
        Safedesk app(QStringLiteral("root"));
        app.start();
        QVERIFY(app.waitFor(QStringLiteral("prompt: Does not support root users!")));
        QCOMPARE(app.finish(), 0);
        QVERIFY(!observations(app.logPath).contains(QStringLiteral("authentication dialog shown")));
        // The program's log must record the refused box_init with result -233.
        QVERIFY2(app.appLog().contains(QStringLiteral("box_init failed, res = -233, err = ")), qPrintable(app.appLog()));
    }

    // Started through su or sudo, the login uid is someone else's.
    void refusesOtherLoginUid()
    {
        if (TestEnv::isRoot())
            QSKIP("runs as the test account");
        // The reverse of needLoggedInUser: this needs a login uid different from the effective
        // uid.
        if (audit_getloginuid() == geteuid())
            QSKIP("needs a login uid that differs from the effective uid");
        QCOMPARE(box_init(), 0);
        Safedesk app(QStringLiteral("su"));
        app.start();
        QVERIFY(app.waitFor(QStringLiteral("prompt: Don't run kistadm using su, sudo! ")));
        QCOMPARE(app.finish(), 0);
        QVERIFY(!observations(app.logPath).contains(QStringLiteral("authentication dialog shown")));
    }

    void refusesUnsupportedSystem()
    {
        needLoggedInUser();
        QProcessEnvironment off;
        off.insert(QStringLiteral("KISTADM_DISABLE"), QStringLiteral("1"));
        Safedesk app(QStringLiteral("unsupported"), QString(), off);
        app.start();
        QVERIFY(app.waitFor(
            QStringLiteral("prompt: The current system does not support Ondrel Dazi Dade related functions! ")));
        QCOMPARE(app.finish(), 0);
        QVERIFY(!observations(app.logPath).contains(QStringLiteral("authentication dialog shown")));
        // The program's log must record that box_enabled returned 0.
        QVERIFY2(app.appLog().contains(QStringLiteral("box_enabled failed, res = 0, err = ")), qPrintable(app.appLog()));
    }
};

// The test process itself needs no Qt GUI; it reaches X only through Xlib and xdotool.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
