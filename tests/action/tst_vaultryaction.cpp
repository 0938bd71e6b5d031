// SPDX-License-Identifier: GPL-3.0-or-later
// vaultry-action as a file manager starts it: a separate process on real
// boxes of the test account, its dialogs driven from outside through the
// X server the way a user's keyboard would.
#include <QtTest>

#include "BoxFixture.h"
#include "BoxState.h"
#include "FileHolder.h"

#include <QDir>
#include <QProcess>

namespace {

// Thirty seconds, used both as the bound for xdotool's --sync search and for waiting on
// vaultry-action to exit, so a dialog that never appears fails the test instead of hanging it.
const int kDialogWaitMs = 30000;

// Boxes live directly under ~/.box; a name with a slash, such as "open/sub", reaches a folder
// inside a box.
QString boxPath(const QString &name)
{
    return QDir::homePath() + QStringLiteral("/.box/") + name;
}

// Runs xdotool and gives its output; empty when it failed or timed out.
QByteArray xdotool(const QStringList &args, int timeoutMs = kDialogWaitMs)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    // On timeout the xdotool process is killed and reaped before returning, so no stray search
    // keeps running into the next test.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QByteArray();
    }
    // A non-zero exit, such as a search that found nothing, also gives an empty result; trimming
    // drops the trailing newline so the caller's first id is never empty.
    return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
}

// Waits for the visible window of process `pid` titled `title`, gives it
// the keyboard, then types `text` (if any) and presses `key`.
bool answerDialog(qint64 pid, const QString &title, const QString &text, const QString &key)
{
    // All the conditions must hold at once (--all), and --sync keeps searching until a match or
    // the timeout. The title is anchored at both ends, so "Open" does not match a longer title
    // containing it; an empty title becomes "^$" and matches only a window with an empty name.
    const QByteArray ids = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(pid),
                                    QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    if (ids.isEmpty())
        return false;
    // Several windows may match; the first listed id is the one answered.
    const QString id = QString::fromLatin1(ids.split('\n').first());
    // --sync waits until the focus has really moved, so the typed text cannot land in another
    // window; QProcess::execute gives the exit code, or a negative value if xdotool could not run,
    // and any non-zero counts as failure.
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}) != 0)
        return false;
    // Typing is skipped for an empty text. The 40 ms between keystrokes gives the dialog time to
    // take each key; a tab in the text moves to the next field, as passwordThenUnlock relies on.
    if (!text.isEmpty()
        && QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("40"), text})
               != 0)
        return false;
    // The key is an xdotool key name such as "Return" or "Escape".
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

// Outcome of one vaultry-action run: status stays -1 when the run timed out or crashed, and err is
// filled only when it finished in time.
struct SRun
{
    int status = -1;
    QString err;
};

// Keeps start and finish apart so a test can answer the program's dialogs, found by its pid, while
// it is still running.
class ActionProcess
{
public:
    void start(const QStringList &args)
    {
        m_process.setProgram(QStringLiteral(VAULTRY_ACTION));
        m_process.setArguments(args);
        m_process.start();
    }
    qint64 pid() const { return m_process.processId(); }
    // Waits up to kDialogWaitMs; a process still running then is killed and reported with status
    // -1 and no error text.
    SRun finish()
    {
        SRun run;
        if (!m_process.waitForFinished(kDialogWaitMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return run;
        }
        // A crash maps to -1, so it can never pass for a refusal (2), a cancellation (1) or
        // success (0).
        run.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        run.err = QString::fromLocal8Bit(m_process.readAllStandardError());
        return run;
    }

private:
    QProcess m_process;
};

// For runs that are expected to open no dialog; one that does would block until the timeout and
// give status -1.
SRun runAction(const QStringList &args)
{
    ActionProcess p;
    p.start(args);
    return p.finish();
}

} // namespace

// Exit codes checked throughout: 0 for done, 1 for a cancelled prompt, 2 for a refusal.
class TestVaultryAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so no fixture box survives from one row
    // to the next.
    void init()
    {
        // Each function starts with an empty box folder.
        QDir(QDir::homePath() + QStringLiteral("/.box")).removeRecursively();
        // The kistadm folder under XDG_DATA_HOME is cleared too, so no row sees what an earlier
        // row left there.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kistadm")).removeRecursively();
    }

    // Whatever is not a box directory is refused before any dialog, with
    // the reason on standard error, and changes nothing.
    void refused_data()
    {
        // Each row gives the arguments passed to vaultry-action and a piece of text its standard
        // error must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QString outside = QDir::homePath() + QStringLiteral("/Documents/locked");
        // The outside folder exists and is even named "locked"; only its place outside ~/.box
        // decides the refusal.
        QTest::newRow("folder outside the box folder") << QStringList{"unlock", outside} << "is not a box";
        QTest::newRow("missing path") << QStringList{"unlock", boxPath("nothere")} << "does not exist";
        // A real folder inside the unlocked box "open", not a box itself.
        QTest::newRow("folder inside a box") << QStringList{"lock", boxPath("open/sub")} << "is not a box";
        QTest::newRow("box folder itself") << QStringList{"delete", QDir::homePath() + "/.box"} << "is not a box";
        // A folder in the box folder that no fixture made into a box.
        QTest::newRow("stray folder in the box folder")
            << QStringList{"delete", boxPath("stray")} << "no box is kept there";
        // create takes the box folder itself, so any other folder is refused.
        QTest::newRow("create elsewhere") << QStringList{"create", outside} << "is not the box folder";
        QTest::newRow("unlock of a plain box") << QStringList{"unlock", boxPath("plain")} << "is not encrypted";
        QTest::newRow("unlock of an unlocked box") << QStringList{"unlock", boxPath("open")} << "already unlocked";
        QTest::newRow("lock of a locked box") << QStringList{"lock", boxPath("locked")} << "already locked";
        QTest::newRow("password of a plain box") << QStringList{"password", boxPath("plain")} << "has no password";
        // rename takes the new name as a third argument; "open" is already a box, and "a b"
        // contains a space.
        QTest::newRow("rename to a taken name") << QStringList{"rename", boxPath("plain"), "open"} << "exists already";
        QTest::newRow("rename to a bad name") << QStringList{"rename", boxPath("plain"), "a b"} << "not a valid box name";
        // A missing path and an unknown action both end in the usage text, not a box-specific
        // reason.
        QTest::newRow("no path") << QStringList{"lock"} << "usage:";
        QTest::newRow("unknown action") << QStringList{"open", boxPath("plain")} << "usage:";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // The same three boxes and three plain folders are made for every row, so each refusal is
        // checked against all of them.
        QVERIFY(BoxFixture::createPlain(QStringLiteral("plain")));
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("locked"), false));
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("open"), true));
        QVERIFY(QDir().mkpath(boxPath(QStringLiteral("stray"))));
        QVERIFY(QDir().mkpath(boxPath(QStringLiteral("open/sub"))));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents/locked")));

        const SRun run = runAction(args);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // After the refusal all three boxes must still be in their starting state.
        QCOMPARE(BoxState::of(QStringLiteral("plain")), QStringLiteral("plain"));
        QCOMPARE(BoxState::of(QStringLiteral("locked")), QStringLiteral("locked"));
        QCOMPARE(BoxState::of(QStringLiteral("open")), QStringLiteral("unlocked"));
    }

    // Started from a file manager, a refusal is also shown to the user.
    void refusalShownInADialog()
    {
        ActionProcess action;
        // --show-errors makes the same refusal also appear in a dialog, which must be dismissed
        // before the program exits.
        action.start({QStringLiteral("--show-errors"), QStringLiteral("unlock"), boxPath(QStringLiteral("nothere"))});
        // The message box has an empty title, hence the empty title given to answerDialog.
        QVERIFY(answerDialog(action.pid(), QString(), QString(), QStringLiteral("Return")));
        const SRun run = action.finish();
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QLatin1String("does not exist")), qPrintable(run.err));
    }

    // Without a display there is nobody to ask: refused, not aborted.
    void withoutDisplay()
    {
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("safe"), false));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The child gets the test's environment minus every way to reach a display, including a
        // platform chosen through QT_QPA_PLATFORM.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VAULTRY_ACTION), {QStringLiteral("unlock"), boxPath(QStringLiteral("safe"))});
        QVERIFY(p.waitForFinished(kDialogWaitMs));
        // A normal exit with code 2 shows the program refused by itself instead of being aborted
        // by Qt for lack of a display.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("No graphical session"));
        QCOMPARE(BoxState::of(QStringLiteral("safe")), QStringLiteral("locked"));
    }

    // The password typed into the real prompt unlocks the box; closing the
    // prompt is a cancellation.
    void unlock_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::newRow("right password") << BoxFixture::password() << "Return" << 0 << "unlocked";
        // With nothing typed, Escape closes the prompt: status 1 and the box stays locked.
        QTest::newRow("escape") << QString() << "Escape" << 1 << "locked";
    }
    void unlock()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, state);
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("safe"), false));
        ActionProcess action;
        action.start({QStringLiteral("unlock"), boxPath(QStringLiteral("safe"))});
        // "Open" is the title of the password prompt.
        QVERIFY(answerDialog(action.pid(), QStringLiteral("Open"), typed, key));
        const SRun run = action.finish();
        // QVERIFY2 instead of QCOMPARE, so a wrong status is reported together with the program's
        // standard error.
        QVERIFY2(run.status == status, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
        QCOMPARE(BoxState::of(QStringLiteral("safe")), state);
    }

    // Rename and delete confirm with the box's password; their operations
    // report a declined prompt as "done", which must still read as cancelled.
    void promptedActions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("oldState");
        QTest::addColumn<QString>("newState");
        const QString safe = boxPath(QStringLiteral("safe"));
        // A confirmed rename leaves no box "safe" and a locked box "vault"; a declined one leaves
        // "safe" locked and no "vault".
        QTest::newRow("rename confirmed")
            << QStringList{"rename", safe, "vault"} << "Open" << BoxFixture::password() << "Return" << 0 << "gone"
            << "locked";
        QTest::newRow("rename declined")
            << QStringList{"rename", safe, "vault"} << "Open" << QString() << "Escape" << 1 << "locked" << "gone";
        // Delete's prompt is found by an empty title; confirmed, neither name remains, and
        // declined, "safe" stays locked.
        QTest::newRow("delete confirmed")
            << QStringList{"delete", safe} << "" << BoxFixture::password() << "Return" << 0 << "gone" << "gone";
        QTest::newRow("delete declined")
            << QStringList{"delete", safe} << "" << QString() << "Escape" << 1 << "locked" << "gone";
    }
    void promptedActions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, oldState);
        QFETCH(QString, newState);
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("safe"), false));
        ActionProcess action;
        action.start(args);
        QVERIFY(answerDialog(action.pid(), title, typed, key));
        const SRun run = action.finish();
        QVERIFY2(run.status == status, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
        // Both names are checked, so a rename that copied or left the old box behind is caught.
        QCOMPARE(BoxState::of(QStringLiteral("safe")), oldState);
        QCOMPARE(BoxState::of(QStringLiteral("vault")), newState);
    }

    // The password-setting dialog changes the password: the new one then
    // unlocks the box.
    void passwordThenUnlock()
    {
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("safe"), false));
        // Differs from BoxFixture::password(), so a successful unlock later proves the change
        // took.
        const QString fresh = QStringLiteral("Fresh-pass2");
        ActionProcess setting;
        setting.start({QStringLiteral("password"), boxPath(QStringLiteral("safe"))});
        // Tabs move through the dialog's three fields: the current password, the new one and its
        // repetition.
        QVERIFY(answerDialog(setting.pid(), QStringLiteral("Password setting"),
                             BoxFixture::password() + QLatin1Char('\t') + fresh + QLatin1Char('\t') + fresh,
                             QStringLiteral("Return")));
        // The dialog confirms with a message of its own.
        QVERIFY(answerDialog(setting.pid(), QString(), QString(), QStringLiteral("Return")));
        SRun run = setting.finish();
        QVERIFY2(run.status == 0, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));

        // A second, separate process, so the unlock reads the password as changed on disk and not
        // from the first run's memory.
        ActionProcess unlock;
        unlock.start({QStringLiteral("unlock"), boxPath(QStringLiteral("safe"))});
        QVERIFY(answerDialog(unlock.pid(), QStringLiteral("Open"), fresh, QStringLiteral("Return")));
        run = unlock.finish();
        QVERIFY2(run.status == 0, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
        QCOMPARE(BoxState::of(QStringLiteral("safe")), QStringLiteral("unlocked"));
    }

    // A file held open inside the box brings up the list of occupied files:
    // Enforce ends the holder and locks; Escape leaves both alone.
    void lockWithHeldFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("holderAlive");
        QTest::newRow("enforce") << "Return" << 0 << "locked" << false;
        QTest::newRow("escape") << "Escape" << 1 << "unlocked" << true;
    }
    void lockWithHeldFile()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(bool, holderAlive);
        // The box is created unlocked so that a file can be written inside it.
        QVERIFY(BoxFixture::createEncrypted(QStringLiteral("safe"), true));
        const QString held = boxPath(QStringLiteral("safe")) + QStringLiteral("/notes.txt");
        QFile file(held);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
        file.close();
        // The holder process keeps notes.txt open, which is what makes the lock find an occupied
        // file.
        FileHolder holder;
        QVERIFY(holder.start({held}));

        ActionProcess action;
        action.start({QStringLiteral("lock"), boxPath(QStringLiteral("safe"))});
        // In the "Lock" dialog listing the occupied files, Return takes Enforce and Escape
        // cancels.
        QVERIFY(answerDialog(action.pid(), QStringLiteral("Lock"), QString(), key));
        const SRun run = action.finish();
        QVERIFY2(run.status == status, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
        QCOMPARE(BoxState::of(QStringLiteral("safe")), state);
        // On Escape the holder must still run; on Enforce it must be gone within 10 seconds.
        if (holderAlive)
            QVERIFY(holder.isAlive());
        else
            QVERIFY(holder.waitForDeath(10000));
    }
};

// The test itself needs no GUI; the dialogs belong to the vaultry-action child processes.
QTEST_GUILESS_MAIN(TestVaultryAction)
#include "tst_vaultryaction.moc"
