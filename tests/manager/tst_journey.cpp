// SPDX-License-Identifier: GPL-3.0-or-later
// One user's day with the real safedesk binary: started as the test account
// (login uid, PAM through pam_wrapper, wardend as root on the private system
// bus), authenticated, and then driven only through its own buttons, menu
// entries, fields and keys. JourneyProbe, preloaded into the program, posts
// the input events onto the real widgets and reports what the windows show.
// After every step the window is checked, then, independently, what the box
// library itself says; a second safedesk of the same user on a second X
// display, which hears of changes through /tmp/box-watcher alone, must show
// each change as well.
#include <QtTest>

#include "BoxFixture.h"
#include "BoxState.h"
#include "FileHolder.h"
#include "TestEnv.h"

#include <kistadm.h>
#include <libaudit.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace {

// Upper bound, in milliseconds, for every wait in this file: process start, each command's answer,
// windows appearing and views settling.
const int kTimeout = 30000;
// The notice file the second program learns of changes from. The cancelled-lock step compares its
// content before and after to prove that nothing was announced.
const QString kBoxWatcher = QStringLiteral("/tmp/box-watcher");

// The test account's own scratch folder.
QString scratch()
{
    // Created on every call; mkpath succeeds when the folder already exists, so repeated calls are
    // harmless.
    const QString dir = QDir::homePath() + QStringLiteral("/journey-run");
    QDir().mkpath(dir);
    return dir;
}

QString readAll(const QString &path)
{
    // A missing or unreadable file gives an empty string, which callers cannot tell apart from an
    // empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList libraryBoxes()
{
    // Asks the box library directly and not the window. Each entry is "name=state", sorted so
    // comparisons do not depend on library order; no boxes give an empty list.
    QStringList names;
    box_info_list *head = nullptr;
    if (box_get_list(BOX_LIST_ALL, &head) < 0)
        return {QStringLiteral("<list failed>")};
    for (box_info_list *n = head; n; n = n->next)
        names << QString::fromUtf8(n->info.name) + QLatin1Char('=') + BoxState::of(QString::fromUtf8(n->info.name));
    // The names are copied into QStrings before the list is freed.
    box_info_list_destroy(head);
    names.sort();
    return names;
}

QString boxPath(const QString &name)
{
    // info is zero-initialised, and a failed lookup returns an empty path.
    box_info info{};
    return box_get_info(name.toUtf8().constData(), &info) == 0 ? QString::fromUtf8(info.path) : QString();
}

bool passwordOpens(const QString &name, const QString &password)
{
    // Checks the passphrase through the library without mounting the box.
    const QByteArray pw = password.toLocal8Bit();
    return box_crypto_verify_passphrase(name.toUtf8().constData(), pw.constData(), password.size());
}

// One running safedesk with the journey probe in it.
class Safedesk
{
public:
    // Each instance gets its own command, answer and log files in the scratch folder, named after
    // the instance. The probe is appended to any LD_PRELOAD already set, with a colon.
    Safedesk(const QString &name, const QString &display, const QProcessEnvironment &extra)
    {
        const QString dir = scratch();
        m_commands = dir + QStringLiteral("/") + name + QStringLiteral(".commands");
        m_answers = dir + QStringLiteral("/") + name + QStringLiteral(".answers");
        m_appLog = dir + QStringLiteral("/") + name + QStringLiteral(".log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? QStringLiteral(SAFEDESK_JOURNEY_PROBE)
                                                                   : preload + QStringLiteral(":" SAFEDESK_JOURNEY_PROBE));
        env.insert(QStringLiteral("SAFEDESK_JOURNEY_COMMANDS"), m_commands);
        env.insert(QStringLiteral("SAFEDESK_JOURNEY_ANSWERS"), m_answers);
        env.insert(QStringLiteral("TEVU_LOG4QT_BACKEND"), QStringLiteral("file"));
        env.insert(QStringLiteral("TEVU_LOG4QT_FILE"), m_appLog);
        env.insert(QStringLiteral("DISPLAY"), display);
        // Extra variables are inserted last, so they override the inherited ones (PATH for the
        // first program, XDG_RUNTIME_DIR for the second).
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        // Both exchange files are truncated before start, so lines left from an earlier run cannot
        // be mistaken for answers to new ids.
        QFile(m_commands).open(QIODevice::WriteOnly | QIODevice::Truncate);
        QFile(m_answers).open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_process.setProcessEnvironment(env);
        // The program's output goes straight to the test's own output.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    ~Safedesk()
    {
        // Terminate first, allowing 10 seconds for a clean exit, and only then kill.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start()
    {
        // waitForStarted only means the process was launched. The windows may not exist yet, which
        // is why act retries.
        m_process.start(QStringLiteral(SAFEDESK_BIN), QStringList());
        return m_process.waitForStarted(kTimeout);
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // The exit status once the program ended by itself, or -1000.
    int finish()
    {
        // Three kinds of result: -1000 if the program is still running after kTimeout, -1001 after
        // a crash, otherwise its exit code.
        if (running() && !m_process.waitForFinished(kTimeout))
            return -1000;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1001;
    }
    qint64 pid() const { return m_process.processId(); }
    QString appLog() const { return readAll(m_appLog); }

    // Sends one command and waits for its answer.
    bool call(const QStringList &command, QString *answer)
    {
        // Ids increase per instance, so every answer can be matched to its command. The line
        // written is the id and the command words joined by tabs.
        const QString id = QString::number(++m_lastId);
        QFile f(m_commands);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        f.write((QStringList{id} + command).join(QLatin1Char('\t')).toUtf8() + '\n');
        f.close();
        QElapsedTimer t;
        t.start();
        const QString prefix = id + QLatin1Char('\t');
        // Polls the whole answers file every 20 ms. Example: the line "3\tok\t{...}" for id 3
        // returns true and sets answer to "{...}", everything after the status field.
        while (t.elapsed() < kTimeout && running()) {
            for (const QString &line : readAll(m_answers).split(QLatin1Char('\n'))) {
                if (!line.startsWith(prefix))
                    continue;
                const QString rest = line.mid(prefix.size());
                *answer = rest.section(QLatin1Char('\t'), 1);
                return rest.startsWith(QLatin1String("ok\t"));
            }
            QTest::qWait(20);
        }
        *answer = running() ? QStringLiteral("no answer") : QStringLiteral("the program ended");
        return false;
    }

    // Repeats an action until the program takes it: the window it needs may
    // still be on its way.
    bool act(const QStringList &command, QString *why)
    {
        // Retries the command every 50 ms until it succeeds, kTimeout passes or the program exits;
        // why keeps the last failure text.
        QElapsedTimer t;
        t.start();
        while (!call(command, why)) {
            if (t.elapsed() > kTimeout || !running())
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // An empty object on failure, which describe turns into "<no main window>" and windowOf into
    // no window.
    QJsonObject state()
    {
        QString answer;
        if (!call({QStringLiteral("state")}, &answer))
            return {};
        return QJsonDocument::fromJson(answer.toUtf8()).object();
    }

private:
    QProcess m_process;
    QString m_commands;
    QString m_answers;
    QString m_appLog;
    int m_lastId = 0;
};

// Why an action failed, or an empty text.
QString tryAct(Safedesk &app, const QStringList &command)
{
    // Success gives an empty string; a failure gives the command words, a colon and the reason,
    // ready for QVERIFY2.
    QString why;
    return app.act(command, &why) ? QString() : command.join(QLatin1Char(' ')) + QStringLiteral(": ") + why;
}

// On failure the QVERIFY2 inside returns only from the enclosing function. The journey therefore
// runs steps through STEP, which checks currentTestFailed after each step and stops there.
#define ACT(app, ...)                                                                                              \
    do {                                                                                                           \
        const QString failed_ = tryAct((app), QStringList{__VA_ARGS__});                                           \
        QVERIFY2(failed_.isEmpty(), qPrintable(failed_));                                                          \
    } while (false)

// Runs one step of the journey; a failed step ends it.
#define STEP(step)                                                                                                 \
    do {                                                                                                           \
        qInfo("step: %s", #step);                                                                                  \
        step();                                                                                                    \
        if (QTest::currentTestFailed())                                                                            \
            return;                                                                                                \
    } while (false)

// The visible window of a class in a state, or an empty object.
QJsonObject windowOf(const QJsonObject &state, const QString &className)
{
    // Returns the first window of that class, the same one each time the state lists it first.
    for (const QJsonValue &w : state.value(QStringLiteral("windows")).toArray())
        if (w.toObject().value(QStringLiteral("class")).toString() == className)
            return w.toObject();
    return {};
}

QStringList classesShown(const QJsonObject &state)
{
    // Sorted, so the exact comparison in onlyMainWindow does not depend on window order.
    QStringList out;
    for (const QJsonValue &w : state.value(QStringLiteral("windows")).toArray())
        out << w.toObject().value(QStringLiteral("class")).toString();
    out.sort();
    return out;
}

QStringList textsOf(const QJsonObject &window)
{
    QStringList out;
    for (const QJsonValue &t : window.value(QStringLiteral("texts")).toArray())
        out << t.toString();
    return out;
}

// The main window in one line: page | status | lock state | icons by name
// (the current one starred, "+" for a marked icon) | enabled buttons ("!" =
// disabled).
QString describe(const QJsonObject &state, bool withButtons = true)
{
    // Example: page icons, status S, lock state Locked, one current box a with icon lock, and
    // createBtn enabled give "icons | S | Locked | a:lock* | createBtn".
    const QJsonObject main = state.value(QStringLiteral("main")).toObject();
    if (main.isEmpty())
        return QStringLiteral("<no main window>");
    QStringList boxes;
    for (const QJsonValue &v : main.value(QStringLiteral("boxes")).toArray()) {
        const QJsonObject b = v.toObject();
        QString icon = b.value(QStringLiteral("icon")).toString();
        // The common icon-name prefix is dropped, leaving short names such as lock, unlock or
        // tounlock.
        icon.remove(QStringLiteral("tevu-"));
        boxes << b.value(QStringLiteral("name")).toString() + QLatin1Char(':') + icon
                     + (withButtons && b.value(QStringLiteral("current")).toBool() ? QStringLiteral("*") : QString())
                     + (b.value(QStringLiteral("marked")).toBool() ? QStringLiteral("+") : QString());
    }
    // Their order follows the folders' times, which is not the journey's
    // business.
    boxes.sort();
    // Always four parts. Without buttons the current-box star is also left out, so the result
    // shows the boxes alone.
    QStringList parts{main.value(QStringLiteral("page")).toString(), main.value(QStringLiteral("status")).toString(),
                      main.value(QStringLiteral("lockState")).toString(), boxes.join(QLatin1Char(' '))};
    if (withButtons) {
        QStringList buttons;
        const QJsonObject b = main.value(QStringLiteral("buttons")).toObject();
        // Only buttons present in the state are listed, in this fixed order, with disabled ones
        // prefixed by "!".
        for (const char *name : {"createBtn", "newBtn", "deleteBtn", "lockBtn"})
            if (b.contains(QLatin1String(name)))
                buttons << (b.value(QLatin1String(name)).toBool() ? QString() : QStringLiteral("!")) + QLatin1String(name);
        parts << buttons.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral(" | "));
}

// A second X server, for the second window of the same user.
class SecondDisplay
{
public:
    // Ends the X server when the object goes; cleanupTestCase resets the programs shown on it
    // first.
    ~SecondDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

    // Returns the display name, such as ":1", or an empty string if the server did not start or
    // never named a display.
    QString start()
    {
        // -displayfd picks a free display and names it on stdout.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // Only standard error goes to a log; standard output stays readable for the display
        // number.
        m_server.setStandardErrorFile(scratch() + QStringLiteral("/xvfb2.log"));
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-ac")});
        if (!m_server.waitForStarted(kTimeout))
            return QString();
        QElapsedTimer t;
        t.start();
        // Waits, in one-second reads, for a complete line until kTimeout.
        while (!m_server.canReadLine() && t.elapsed() < kTimeout)
            m_server.waitForReadyRead(1000);
        const QByteArray number = m_server.readLine().trimmed();
        // Example: the line "1\n" trimmed to "1" gives ":1".
        return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
    }

private:
    QProcess m_server;
};

} // namespace

class TestJourney : public QObject
{
    Q_OBJECT

private:
    // The first password is used until the key-file step; after that step the box answers only to
    // the second one.
    const QString m_pass = QStringLiteral("Coffer-key1");
    const QString m_newPass = QStringLiteral("Coffer-key2");
    QString m_home;
    QString m_desktopLog;
    // Declared first, so that it outlives the programs shown on it.
    std::unique_ptr<SecondDisplay> m_display;
    // Members are destroyed in reverse order of declaration, so these programs go before the
    // display they are shown on.
    std::unique_ptr<Safedesk> m_app;
    std::unique_ptr<Safedesk> m_other;

    // Waits until the main window of `app` reads `expected`.
    bool showsMain(Safedesk &app, const QString &expected, bool withButtons = true)
    {
        // Polls describe every 50 ms until it matches exactly, and logs the last text seen beside
        // the expected one on timeout.
        QElapsedTimer t;
        t.start();
        QString now;
        while (t.elapsed() < kTimeout) {
            now = describe(app.state(), withButtons);
            if (now == expected)
                return true;
            QTest::qWait(50);
        }
        qWarning().noquote() << "the window shows\n  " << now << "\nnot\n  " << expected;
        return false;
    }

    // Waits until a window of the class is shown, and returns it.
    QJsonObject waitForWindow(Safedesk &app, const QString &className)
    {
        // An empty object means the window never appeared; the warning lists the classes that were
        // shown.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kTimeout) {
            const QJsonObject w = windowOf(app.state(), className);
            if (!w.isEmpty())
                return w;
            QTest::qWait(50);
        }
        qWarning().noquote() << "no" << className << "appeared; shown:" << classesShown(app.state());
        return {};
    }

    // Waits until only the main window is left.
    bool onlyMainWindow(Safedesk &app)
    {
        // Only an exact list holding the single main-window class counts, so any dialog still open
        // keeps the wait going.
        QStringList shown;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kTimeout) {
            shown = classesShown(app.state());
            if (shown == QStringList{QStringLiteral("Vaultry")})
                return true;
            QTest::qWait(50);
        }
        qWarning().noquote() << "still shown:" << shown;
        return false;
    }

    // The second window shows the same boxes, reloaded since it was marked.
    bool otherShows(const QString &expected)
    {
        // Without buttons and stars, since what is current belongs to the first window. The
        // expected texts carry no "+", so they match only once the marked icons have been replaced
        // by a reload.
        return showsMain(*m_other, expected, false);
    }

    void markOther()
    {
        // Sent before each change, so that the following otherShows can tell a fresh reload from
        // the state shown before the change.
        ACT(*m_other, QStringLiteral("mark"));
    }

    void authenticate(Safedesk &app)
    {
        // Each program starts behind its authentication dialog; the account's password is typed
        // and confirmed until only the main window remains.
        QVERIFY(!waitForWindow(app, QStringLiteral("PamAuthenticDialog")).isEmpty());
        ACT(app, QStringLiteral("type"), QStringLiteral("PamAuthenticDialog"), QStringLiteral("passwordEdit"),
            TestEnv::testPassword());
        ACT(app, QStringLiteral("click"), QStringLiteral("PamAuthenticDialog"), QStringLiteral("authenticateBtn"));
        QVERIFY(onlyMainWindow(app));
    }

    // The list names the newest box first, by its folder's time to the
    // second: a box made in the same second as the last change may come
    // second. A user is never that quick.
    void newBox(const QString &button)
    {
        // Waits for the next second before clicking, so the new box's folder time is later than
        // any earlier box's.
        BoxFixture::nextSecond();
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("Vaultry"), button);
    }

    // Opens the context menu of a box and picks an entry.
    void fromMenu(const QString &box, const QString &entry)
    {
        // The right click opens the box's context menu; the entry is then picked by its text.
        ACT(*m_app, QStringLiteral("box"), QStringLiteral("right"), box);
        ACT(*m_app, QStringLiteral("menu"), entry);
    }

    QStringList desktopOpened() const
    {
        // One line per folder handed to the fake desktop opener, in call order.
        return readAll(m_desktopLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The journey must run as the unprivileged test account.
        if (TestEnv::isRoot())
            QSKIP("runs as the test account");
        if (audit_getloginuid() != geteuid())
            QSKIP("needs a login uid equal to the effective uid (harness LOGINUID)");
        // The program reaches its daemon over the system bus named by this variable.
        QVERIFY(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"));
        QCOMPARE(box_init(), 0);
        // Every expected text in the journey assumes the library starts with no boxes.
        QCOMPARE(libraryBoxes(), QStringList());
        m_home = QDir::homePath();

        // The desktop's opener: records the folders it is asked to show.
        const QString bin = scratch() + QStringLiteral("/desktop-bin");
        QVERIFY(QDir().mkpath(bin));
        m_desktopLog = scratch() + QStringLiteral("/desktop-opened");
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The fake opener appends its first argument to the log file, recording exactly which
        // folder it was asked to show.
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(m_desktopLog).toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment desktop;
        // Only the first program gets the fake opener ahead of its PATH; the second keeps the
        // inherited one.
        desktop.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));

        // The first program runs on the test's own display.
        m_app = std::make_unique<Safedesk>(QStringLiteral("first"), qEnvironmentVariable("DISPLAY"), desktop);
        QVERIFY(m_app->start());
        authenticate(*m_app);
    }

    void journey()
    {
        // What the programs logged, when the journey ends early.
        auto logs = qScopeGuard([this] {
            if (!QTest::currentTestFailed())
                return;
            for (Safedesk *app : {m_app.get(), m_other.get()})
                if (app)
                    qWarning().noquote() << app->appLog().right(4000);
        });
        // ---- the second window: same user, another display, its own
        // runtime folder, deaf to the box folder
        m_display = std::make_unique<SecondDisplay>();
        const QString second = m_display->start();
        QVERIFY2(!second.isEmpty(), "the second X server did not start");
        const QString runtime = scratch() + QStringLiteral("/runtime2");
        QVERIFY(QDir().mkpath(runtime));
        // The second program's runtime folder is private to the owner.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment otherEnv;
        otherEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        otherEnv.insert(QStringLiteral("SAFEDESK_JOURNEY_NOTICE_ONLY"), QStringLiteral("1"));
        m_other = std::make_unique<Safedesk>(QStringLiteral("second"), second, otherEnv);
        QVERIFY(m_other->start());
        authenticate(*m_other);
        // authenticate's own checks return only from authenticate, so its failure is tested here
        // before going on.
        if (QTest::currentTestFailed())
            return;

        // Without boxes the page is the welcome page, and only the create button exists. In the
        // second window's text the last part is empty.
        QVERIFY(showsMain(*m_app, QStringLiteral("welcome |  |  |  | createBtn")));
        QVERIFY(otherShows(QStringLiteral("welcome |  |  | ")));

        // The steps depend on one another: each starts from the boxes, selection and passwords the
        // previous one left, so their order cannot change.
        STEP(createEncryptedBox);
        STEP(createPlainBox);
        STEP(newAndDeleteInTableMode);
        STEP(openBox);
        STEP(lockCancelledLeavesViewAlone);
        STEP(lockEndsHolders);
        STEP(unlockWithWrongThenRightPassword);
        STEP(lockFailureIsPrompted);
        STEP(renameBox);
        STEP(changePasswordByKeyFile);
        STEP(failedDeleteIsReported);
        STEP(deleteBoth);

        // Both close through their title bars and end without a fault.
        for (Safedesk *app : {m_app.get(), m_other.get()}) {
            // Each program is closed through its own window button, and must then end by itself
            // with exit code 0.
            ACT(*app, QStringLiteral("click"), QStringLiteral("Vaultry"), QStringLiteral("MenuBtn"));
            QCOMPARE(app->finish(), 0);
        }
    }

    void cleanupTestCase()
    {
        // Programs first, then the second X server they were shown on.
        m_other.reset();
        m_app.reset();
        m_display.reset();
    }

private:
    // ---- the steps ----------------------------------------------------------

    // The first encrypted box makes the global key; its key file is saved.
    void createEncryptedBox()
    {
        markOther();
        newBox(QStringLiteral("createBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("BoxCreateDialog")).isEmpty());
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxCreateDialog"), QStringLiteral("nameEdit"),
            QStringLiteral("vault"));
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxCreateDialog"), QStringLiteral("passwordEdit"), m_pass);
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxCreateDialog"), QStringLiteral("confirmEdit"), m_pass);
        ACT(*m_app, QStringLiteral("key"), QStringLiteral("BoxCreateDialog"), QStringLiteral("-"),
            QStringLiteral("Return"));

        // After creation the program asks whether to keep the key file; its exact text is checked
        // before Save is clicked.
        const QJsonObject question = waitForWindow(*m_app, QStringLiteral("QMessageBox"));
        QVERIFY2(textsOf(question).contains(QStringLiteral(
                     "Please keep the key file properly. If you forget the password, you can use the key file to "
                     "retrieve the password")),
                 qPrintable(textsOf(question).join('|')));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("QMessageBox"), QStringLiteral("Save"));
        const QJsonObject save = waitForWindow(*m_app, QStringLiteral("KeyFileDialog"));
        QVERIFY(textsOf(save).contains(QStringLiteral("save key file")));
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("KeyFileDialog"), QStringLiteral("fileNameEdit"),
            QStringLiteral("journey-key"));
        // Saving the key file returns to the main window with no dialog left.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("KeyFileDialog"), QStringLiteral("Save(S)"));
        QVERIFY(onlyMainWindow(*m_app));

        // The newest box is the selected one.
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: vault | UnLocked | vault:tounlock* | "
                                                 "newBtn deleteBtn lockBtn")));
        QCOMPARE(libraryBoxes(), QStringList{QStringLiteral("vault=unlocked")});
        QVERIFY(passwordOpens(QStringLiteral("vault"), m_pass));
        // The key file is expected in the home folder with ".txt" added to the typed name.
        const QByteArray key = readAll(m_home + QStringLiteral("/journey-key.txt")).toLatin1();
        QVERIFY(!key.isEmpty());
        // The saved file's content must verify as the library's global key.
        QVERIFY(box_verify_global_key(key.constData(), key.size()));
        // The second window has no current box, so it shows a count as status and an empty lock
        // state.
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 1 item |  | vault:tounlock")));
    }

    // A plain box made with the encryption switched off becomes the selected
    // one, though another box was selected before.
    void createPlainBox()
    {
        markOther();
        newBox(QStringLiteral("newBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("BoxCreateDialog")).isEmpty());
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxCreateDialog"), QStringLiteral("nameEdit"),
            QStringLiteral("notes"));
        // The switch starts with encryption on, so one click makes a plain box.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxCreateDialog"), QStringLiteral("encryptSwitch"));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxCreateDialog"), QStringLiteral("okBtn"));
        QVERIFY(onlyMainWindow(*m_app));

        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: notes |  | notes:unlock* vault:tounlock | "
                                                 "newBtn deleteBtn !lockBtn")));
        QCOMPARE(libraryBoxes(), QStringList({QStringLiteral("notes=plain"), QStringLiteral("vault=unlocked")}));
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | notes:unlock vault:tounlock")));
    }

    // The same in table mode, reached by the view slider's keys: the new
    // box is the selected row. Deleting it there leaves no row selected;
    // the slider then goes back to the icons.
    void newAndDeleteInTableMode()
    {
        // Home moves the view slider to its start, which shows the table. No row is current there
        // at first, so delete and lock are disabled.
        ACT(*m_app, QStringLiteral("key"), QStringLiteral("Vaultry"), QStringLiteral("viewSlider"),
            QStringLiteral("Home"));
        QVERIFY(showsMain(*m_app, QStringLiteral("table | Dazi Dade: 2 items |  | notes:unlock vault:tounlock | "
                                                 "newBtn !deleteBtn !lockBtn")));
        markOther();
        newBox(QStringLiteral("newBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("BoxCreateDialog")).isEmpty());
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxCreateDialog"), QStringLiteral("nameEdit"),
            QStringLiteral("scratch"));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxCreateDialog"), QStringLiteral("encryptSwitch"));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxCreateDialog"), QStringLiteral("okBtn"));
        QVERIFY(onlyMainWindow(*m_app));
        QVERIFY(showsMain(*m_app, QStringLiteral("table | Dazi Dade: scratch |  | notes:unlock scratch:unlock* "
                                                 "vault:tounlock | newBtn deleteBtn !lockBtn")));
        QCOMPARE(libraryBoxes(), QStringList({QStringLiteral("notes=plain"), QStringLiteral("scratch=plain"),
                                              QStringLiteral("vault=unlocked")}));
        // The second window stays in icon mode, since the view mode is not shared.
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 3 items |  | notes:unlock scratch:unlock vault:tounlock")));

        markOther();
        // The new scratch box is still the selected row, so delete acts on it; a plain box needs
        // only confirmation, with no password.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("Vaultry"), QStringLiteral("deleteBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("PasswdAuthMessagebox")).isEmpty());
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("PasswdAuthMessagebox"), QStringLiteral("confirmBtn"));
        QVERIFY(onlyMainWindow(*m_app));
        QVERIFY(showsMain(*m_app, QStringLiteral("table | Dazi Dade: 2 items |  | notes:unlock vault:tounlock | "
                                                 "newBtn !deleteBtn !lockBtn")));
        // The library no longer knows the scratch box.
        QCOMPARE(BoxState::of(QStringLiteral("scratch")), QStringLiteral("gone"));
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | notes:unlock vault:tounlock")));

        // Sixteen Right presses move the slider far enough to return to the icon page.
        for (int step = 0; step < 16; ++step)
            ACT(*m_app, QStringLiteral("key"), QStringLiteral("Vaultry"), QStringLiteral("viewSlider"),
                QStringLiteral("Right"));
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: 2 items |  | notes:unlock vault:tounlock | "
                                                 "newBtn !deleteBtn !lockBtn")));
    }

    // "Open" on an unlocked box hands its folder to the desktop; a file is
    // put into it there.
    void openBox()
    {
        // A left click makes vault current, and lock is enabled because vault is encrypted.
        ACT(*m_app, QStringLiteral("box"), QStringLiteral("left"), QStringLiteral("vault"));
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: vault | UnLocked | notes:unlock vault:tounlock* | "
                                                 "newBtn deleteBtn lockBtn")));
        fromMenu(QStringLiteral("vault"), QStringLiteral("Open"));
        const QString path = boxPath(QStringLiteral("vault"));
        QVERIFY(!path.isEmpty());
        // The fake opener must have been called exactly once, with the box's folder.
        QTRY_COMPARE_WITH_TIMEOUT(desktopOpened(), QStringList{path}, kTimeout);
        QFile letter(path + QStringLiteral("/letter.txt"));
        QVERIFY(letter.open(QIODevice::WriteOnly));
        // The written file is used later to prove that locking and unlocking keep content and that
        // the rename moved it.
        QCOMPARE(letter.write("dear diary"), qint64(10));
        letter.close();
    }

    // Locking while a program holds the file lists it; Cancel gives -2, and
    // the window does nothing at all: no reload, no notice.
    void lockCancelledLeavesViewAlone()
    {
        // Keeps the file open, so locking finds it occupied; the holder lives in a member for the
        // next step.
        m_holder = std::make_unique<FileHolder>();
        QVERIFY(m_holder->start({boxPath(QStringLiteral("vault")) + QStringLiteral("/letter.txt")}));
        // Marks the first window's icons: if anything reloaded the view during the cancel, the "+"
        // would be gone and the comparison below would fail.
        ACT(*m_app, QStringLiteral("mark"));
        const QString before = describe(m_app->state());
        QVERIFY(before.contains(QLatin1String("vault:tounlock*+")));
        // A snapshot of the notice file, to prove that the cancelled lock announced nothing.
        const QString notice = readAll(kBoxWatcher);

        fromMenu(QStringLiteral("vault"), QStringLiteral("Lock"));
        QVERIFY(!occupiedFilesDialog().isEmpty());
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("UmountBoxDialog"), QStringLiteral("cancelBtn"));
        QVERIFY(onlyMainWindow(*m_app));

        QCOMPARE(describe(m_app->state()), before);
        QCOMPARE(readAll(kBoxWatcher), notice);
        // Cancelling leaves the holding process running and the box unlocked.
        QVERIFY(m_holder->isAlive());
        QCOMPARE(BoxState::of(QStringLiteral("vault")), QStringLiteral("unlocked"));
    }

    // The occupied-files dialog, with its list opened: it names the held file.
    QJsonObject occupiedFilesDialog()
    {
        // Returns an empty object and logs why if the dialog does not appear, says something else,
        // or never lists the one held file.
        const QJsonObject dialog = waitForWindow(*m_app, QStringLiteral("UmountBoxDialog"));
        if (dialog.isEmpty())
            return dialog;
        const QStringList texts = textsOf(dialog);
        if (!texts.contains(QStringLiteral(
                "There are files in the file safe that are being occupied and need to be unlocked to lock"))) {
            qWarning().noquote() << "the lock dialog says" << texts;
            return {};
        }
        QString why;
        // Clicking the count field opens the list of occupied files.
        if (!m_app->act({QStringLiteral("click"), QStringLiteral("UmountBoxDialog"), QStringLiteral("countEdit")},
                        &why)) {
            qWarning().noquote() << "the count field:" << why;
            return {};
        }
        QElapsedTimer t;
        t.start();
        QJsonObject now;
        while (t.elapsed() < kTimeout) {
            now = windowOf(m_app->state(), QStringLiteral("UmountBoxDialog"));
            // The count text and the row list must both match; they may fill in later than the
            // dialog, so they are polled every 100 ms.
            const QJsonArray rows = now.value(QStringLiteral("rows")).toArray();
            if (now.value(QStringLiteral("fields")).toObject().value(QStringLiteral("countEdit")).toString()
                    == QStringLiteral("Files being occupied (1)")
                && rows == QJsonArray{QStringLiteral("letter.txt")})
                return now;
            QTest::qWait(100);
        }
        qWarning().noquote() << "the lock dialog lists" << QJsonDocument(now).toJson(QJsonDocument::Compact);
        return {};
    }

    // Enforce ends the holder and the box is locked, here and in the second
    // window.
    void lockEndsHolders()
    {
        markOther();
        fromMenu(QStringLiteral("vault"), QStringLiteral("Lock"));
        QVERIFY(!occupiedFilesDialog().isEmpty());
        // Enforce ends the holding process and then locks.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("UmountBoxDialog"), QStringLiteral("enforceBtn"));
        QVERIFY(onlyMainWindow(*m_app));
        QVERIFY(m_holder->waitForDeath(kTimeout));

        // Locked shows as the lock icon and Locked state, and vault stays current.
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: vault | Locked | notes:unlock vault:lock* | "
                                                 "newBtn deleteBtn lockBtn")));
        QCOMPARE(BoxState::of(QStringLiteral("vault")), QStringLiteral("locked"));
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | notes:unlock vault:lock")));
    }

    // "Open" on the locked box asks for its password: a wrong one (sent with
    // Return) is refused in the prompt, the right one unlocks and opens it.
    void unlockWithWrongThenRightPassword()
    {
        markOther();
        fromMenu(QStringLiteral("vault"), QStringLiteral("Open"));
        // Opening a locked box asks for its password first.
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("PasswdAuthDialog")).isEmpty());
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("PasswdAuthDialog"), QStringLiteral("passwordEdit"),
            QStringLiteral("Not-the-key9"));
        ACT(*m_app, QStringLiteral("key"), QStringLiteral("PasswdAuthDialog"), QStringLiteral("passwordEdit"),
            QStringLiteral("Return"));
        // The wrong password leaves the dialog open with its error text, and the box stays locked.
        QTRY_VERIFY_WITH_TIMEOUT(textsOf(windowOf(m_app->state(), QStringLiteral("PasswdAuthDialog")))
                                     .contains(QStringLiteral("Password is error")),
                                 kTimeout);
        QCOMPARE(BoxState::of(QStringLiteral("vault")), QStringLiteral("locked"));

        ACT(*m_app, QStringLiteral("type"), QStringLiteral("PasswdAuthDialog"), QStringLiteral("passwordEdit"), m_pass);
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("PasswdAuthDialog"), QStringLiteral("confirmBtn"));
        QVERIFY(onlyMainWindow(*m_app));

        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: vault | UnLocked | notes:unlock vault:tounlock* | "
                                                 "newBtn deleteBtn lockBtn")));
        QCOMPARE(BoxState::of(QStringLiteral("vault")), QStringLiteral("unlocked"));
        // The file written before the lock survived the lock and unlock.
        QCOMPARE(readAll(boxPath(QStringLiteral("vault")) + QStringLiteral("/letter.txt")), QStringLiteral("dear diary"));
        // Unlocking through Open also opens the folder, adding a second line to the opener log.
        QTRY_COMPARE_WITH_TIMEOUT(desktopOpened().size(), 2, kTimeout);
        QCOMPARE(desktopOpened().last(), boxPath(QStringLiteral("vault")));
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | notes:unlock vault:tounlock")));
    }

    // A socket in the box cannot be sealed: locking fails, and the window
    // says so in a prompt of its own, with no parent.
    void lockFailureIsPrompted()
    {
        const QString socketPath = boxPath(QStringLiteral("vault")) + QStringLiteral("/agent.sock");
        // Binding creates the socket file inside the box. Closing the descriptor leaves the file
        // in place, which is enough to make locking fail.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(socketPath);
        // The path must fit sun_path with room for its terminator; addr was zero-initialised, so
        // the copied bytes stay terminated.
        QVERIFY(size_t(encoded.size()) < sizeof addr.sun_path);
        memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);

        markOther();
        fromMenu(QStringLiteral("vault"), QStringLiteral("Lock"));
        const QJsonObject warning = waitForWindow(*m_app, QStringLiteral("QMessageBox"));
        QVERIFY2(textsOf(warning).contains(QStringLiteral(
                     "After the file safe is locked, the content of the file in use may be lost. Please save it first!")),
                 qPrintable(textsOf(warning).join('|')));
        // Enforce past the unsaved-content warning, so that the lock is actually attempted and
        // fails.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("QMessageBox"), QStringLiteral("Enforce"));
        const QJsonObject prompt = waitForWindow(*m_app, QStringLiteral("BoxMessageBox"));
        QVERIFY2(textsOf(prompt).contains(QStringLiteral("Dazi Dade Locked failed")), qPrintable(textsOf(prompt).join('|')));
        // This failure prompt has no parent window, unlike the delete failure later.
        QCOMPARE(prompt.value(QStringLiteral("parent")).toString(), QString());
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxMessageBox"), QStringLiteral("Confirm"));
        QVERIFY(onlyMainWindow(*m_app));

        QCOMPARE(BoxState::of(QStringLiteral("vault")), QStringLiteral("unlocked"));
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: vault | UnLocked | notes:unlock vault:tounlock* | "
                                                 "newBtn deleteBtn lockBtn")));
        // The failed attempt was announced all the same.
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | notes:unlock vault:tounlock")));
        // The socket is removed so that later steps can lock or delete the box.
        QVERIFY(QFile::remove(socketPath));
    }

    // Renaming the unlocked box asks for its password and keeps it unlocked
    // under the new name.
    void renameBox()
    {
        markOther();
        fromMenu(QStringLiteral("vault"), QStringLiteral("Rename"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("BoxRenameDialog")).isEmpty());
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxRenameDialog"), QStringLiteral("newNameEdit"),
            QStringLiteral("coffer"));
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxRenameDialog"), QStringLiteral("passwordEdit"), m_pass);
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxRenameDialog"), QStringLiteral("okBtn"));
        QVERIFY(onlyMainWindow(*m_app));

        // After the rename no box is current, so delete and lock are disabled.
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: 2 items |  | coffer:tounlock notes:unlock | "
                                                 "newBtn !deleteBtn !lockBtn")));
        // The renamed box keeps its unlocked state in the library.
        QCOMPARE(libraryBoxes(), QStringList({QStringLiteral("coffer=unlocked"), QStringLiteral("notes=plain")}));
        QCOMPARE(readAll(boxPath(QStringLiteral("coffer")) + QStringLiteral("/letter.txt")), QStringLiteral("dear diary"));
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | coffer:tounlock notes:unlock")));
    }

    // The forgotten password is replaced with the key file saved at the
    // start; the box ends unlocked again, now with the new password.
    void changePasswordByKeyFile()
    {
        markOther();
        ACT(*m_app, QStringLiteral("box"), QStringLiteral("left"), QStringLiteral("coffer"));
        // With coffer current, the lock button opens the password settings.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("Vaultry"), QStringLiteral("lockBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("BoxPasswdSetting")).isEmpty());
        // The right half of the switch: "Set by secret key".
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxPasswdSetting"), QStringLiteral("modeSwitch"),
            QStringLiteral("0.75"));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxPasswdSetting"), QStringLiteral("importBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("QFileDialog")).isEmpty());
        const QString keyFile = m_home + QStringLiteral("/journey-key.txt");
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), keyFile);
        ACT(*m_app, QStringLiteral("key"), QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"),
            QStringLiteral("Return"));
        // Waits until the settings dialog shows the chosen key file before new passwords are
        // typed.
        QTRY_COMPARE_WITH_TIMEOUT(windowOf(m_app->state(), QStringLiteral("BoxPasswdSetting"))
                                      .value(QStringLiteral("fields")).toObject()
                                      .value(QStringLiteral("keyFileEdit")).toString(),
                                  keyFile, kTimeout);
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxPasswdSetting"), QStringLiteral("newPasswordEdit"),
            m_newPass);
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("BoxPasswdSetting"), QStringLiteral("confirmEdit"),
            m_newPass);
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxPasswdSetting"), QStringLiteral("okBtn"));
        const QJsonObject success = waitForWindow(*m_app, QStringLiteral("BoxMessageDialog"));
        QVERIFY2(textsOf(success).contains(QStringLiteral("Password setting is successful!")),
                 qPrintable(textsOf(success).join('|')));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxMessageDialog"), QStringLiteral("Ok"));
        QVERIFY(onlyMainWindow(*m_app));

        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: coffer | UnLocked | coffer:tounlock* notes:unlock | "
                                                 "newBtn deleteBtn lockBtn")));
        QCOMPARE(BoxState::of(QStringLiteral("coffer")), QStringLiteral("unlocked"));
        // Only the new password opens the box now, and the first one is refused.
        QVERIFY(passwordOpens(QStringLiteral("coffer"), m_newPass));
        QVERIFY(!passwordOpens(QStringLiteral("coffer"), m_pass));
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 2 items |  | coffer:tounlock notes:unlock")));
    }

    // The library cannot write its records: the deletion fails, the window
    // warns about it, and the box stays.
    void failedDeleteIsReported()
    {
        // The library's record folder, under XDG_DATA_HOME or its default. Mode 0500 takes away
        // write permission, and the guard restores 0700 however the step ends.
        const QString records = qEnvironmentVariable("XDG_DATA_HOME", m_home + QStringLiteral("/.local/share"))
            + QStringLiteral("/kistadm/boxes");
        QVERIFY(QFileInfo(records).isDir());
        QCOMPARE(::chmod(QFile::encodeName(records).constData(), 0500), 0);
        auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(records).constData(), 0700); });

        ACT(*m_app, QStringLiteral("box"), QStringLiteral("left"), QStringLiteral("notes"));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("Vaultry"), QStringLiteral("deleteBtn"));
        const QJsonObject confirm = waitForWindow(*m_app, QStringLiteral("PasswdAuthMessagebox"));
        QVERIFY2(textsOf(confirm).contains(QStringLiteral("Delete the file safe notes permanently?")),
                 qPrintable(textsOf(confirm).join('|')));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("PasswdAuthMessagebox"), QStringLiteral("confirmBtn"));
        const QJsonObject warning = waitForWindow(*m_app, QStringLiteral("BoxMessageBox"));
        QVERIFY2(textsOf(warning).contains(QStringLiteral("Dazi Dade \"notes\" failed to delete.")),
                 qPrintable(textsOf(warning).join('|')));
        // This warning is parented to the main window, unlike the lock-failure prompt.
        QCOMPARE(warning.value(QStringLiteral("parent")).toString(), QStringLiteral("Vaultry"));
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("BoxMessageBox"), QStringLiteral("Confirm"));
        QVERIFY(onlyMainWindow(*m_app));

        // Both boxes are still known to the library, and notes stays current in the window.
        QCOMPARE(libraryBoxes(), QStringList({QStringLiteral("coffer=unlocked"), QStringLiteral("notes=plain")}));
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: notes |  | coffer:tounlock notes:unlock* | "
                                                 "newBtn deleteBtn !lockBtn")));
    }

    void deleteBoth()
    {
        markOther();
        // Notes is still current from the previous step; a plain box is deleted on confirmation
        // alone.
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("Vaultry"), QStringLiteral("deleteBtn"));
        QVERIFY(!waitForWindow(*m_app, QStringLiteral("PasswdAuthMessagebox")).isEmpty());
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("PasswdAuthMessagebox"), QStringLiteral("confirmBtn"));
        QVERIFY(onlyMainWindow(*m_app));
        QVERIFY(showsMain(*m_app, QStringLiteral("icons | Dazi Dade: 1 item |  | coffer:tounlock | "
                                                 "newBtn !deleteBtn !lockBtn")));
        QCOMPARE(libraryBoxes(), QStringList{QStringLiteral("coffer=unlocked")});
        QVERIFY(otherShows(QStringLiteral("icons | Dazi Dade: 1 item |  | coffer:tounlock")));

        // The encrypted one takes its (new) password.
        markOther();
        fromMenu(QStringLiteral("coffer"), QStringLiteral("Delete"));
        const QJsonObject confirm = waitForWindow(*m_app, QStringLiteral("PasswdAuthMessagebox"));
        QVERIFY2(textsOf(confirm).contains(QStringLiteral("Delete the file safe coffer permanently?")),
                 qPrintable(textsOf(confirm).join('|')));
        // The encrypted box needs its current password, the one set with the key file.
        ACT(*m_app, QStringLiteral("type"), QStringLiteral("PasswdAuthMessagebox"), QStringLiteral("passwordEdit"),
            m_newPass);
        ACT(*m_app, QStringLiteral("click"), QStringLiteral("PasswdAuthMessagebox"), QStringLiteral("confirmBtn"));
        QVERIFY(onlyMainWindow(*m_app));
        // With no boxes left, both windows return to the welcome page.
        QVERIFY(showsMain(*m_app, QStringLiteral("welcome |  |  |  | createBtn")));
        QCOMPARE(libraryBoxes(), QStringList());
        QVERIFY(otherShows(QStringLiteral("welcome |  |  | ")));
    }

    // Created when the cancelled-lock step starts and checked for death by the next step, so it
    // has to outlive a single step.
    std::unique_ptr<FileHolder> m_holder;
};

// The test itself shows no windows; all widgets live in the programs it drives.
QTEST_GUILESS_MAIN(TestJourney)
#include "tst_journey.moc"
