// SPDX-License-Identifier: GPL-3.0-or-later
// The authentication dialog against real PAM: pam_wrapper routes the
// "dazidade" service to pam_matrix, whose password database and service
// file each test rewrites as it needs.
#include <QtTest>

#include "PamAuthenticDialog.h"
#include "TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Tests the PAM authentication dialog by driving its widgets as a user would, then checking what
// it shows, the result it finishes with and how it behaves while PAM is still running. Before
// every test the run user's password is written to the password database named by the environment.
// Rows that need extra lines in the service stack rerun themselves in a child process through
// runInVariant, and the parent only checks that child's exit code. Ui looks the dialog's widgets
// up by object name. The slow cases use a shell script, run by pam_exec, that touches a marker
// file after sleeping one second, so the test can tell whether the dialog finished before or after
// PAM returned.
QString env(const char *name)
{
    // Read at call time; an unset variable gives an empty string, which initTestCase and inVariant
    // treat as "not set".
    return QProcessEnvironment::systemEnvironment().value(QLatin1String(name));
}

// Returns false if the file cannot be opened or fewer bytes than content holds were written. Empty
// perms leave the permissions the open created. The result of setPermissions is not checked, so
// the return value reflects only the write.
bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = f.write(content) == content.size();
    f.close();
    if (perms)
        f.setPermissions(perms);
    return ok;
}

// The harness's work directory belongs to root; the test account writes in
// its own throwaway home.
QString scratch()
{
    // A failed mkpath is ignored here; the later write into the directory fails instead, and the
    // caller's QVERIFY reports it.
    const QString dir = QDir::homePath() + QStringLiteral("/pam-test");
    QDir().mkpath(dir);
    return dir;
}

// Builds a whole service file: the caller's lines come first, so an optional pam_echo or pam_exec
// line runs before pam_matrix checks the password for auth and account. Both paths come from the
// harness's environment.
QByteArray serviceFile(const QByteArray &before = QByteArray())
{
    const QByteArray matrix = env("SAFEDESK_PAM_MATRIX").toLocal8Bit();
    const QByteArray passdb = env("SAFEDESK_PAM_PASSDB").toLocal8Bit();
    QByteArray conf = before;
    conf += "auth     required  " + matrix + " passdb=" + passdb + "\n";
    conf += "account  required  " + matrix + " passdb=" + passdb + "\n";
    return conf;
}

// pam_wrapper copies the service files once, when it is loaded. A case that
// needs another PAM stack runs itself again in a child process that loads
// pam_wrapper with its own service directory.
bool inVariant()
{
    // Any non-empty value marks the child process; runInVariant sets it to "1".
    return !env("SAFEDESK_PAM_VARIANT").isEmpty();
}

// Returns true only when a child running the same function and data row exits normally with code
// 0. Any set-up failure, crash or timeout returns false, so the parent's QVERIFY fails.
bool runInVariant(const QByteArray &service, const char *function)
{
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // Each function and row gets its own directory, keyed by the hash of the row tag, so rows
    // never share service files.
    const QString dir = scratch() + QStringLiteral("/pam-") + QString::fromLatin1(function)
        + QStringLiteral("-") + QString::number(qHash(tag));
    if (!QDir().mkpath(dir))
        return false;
    // QFile::copy does not overwrite an existing file, so a copy left from an earlier run is
    // removed first.
    QFile::remove(dir + QStringLiteral("/other"));
    // The new directory holds the row's dazidade stack and an unchanged copy of the harness's
    // "other" service.
    if (!writeFile(dir + QStringLiteral("/dazidade"), service)
        || !QFile::copy(env("PAM_WRAPPER_SERVICE_DIR") + QStringLiteral("/other"), dir + QStringLiteral("/other")))
        return false;
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), dir);
    e.insert(QStringLiteral("SAFEDESK_PAM_VARIANT"), QStringLiteral("1"));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // QtTest takes "function:tag" as an argument to run only that row, for example
    // "authenticate:PAM message shown". With no tag, the bare function name is passed.
    const QString which = QString::fromLatin1(function) + (tag.isEmpty() ? QString() : QStringLiteral(":") + tag);
    child.start(QCoreApplication::applicationFilePath(), {which});
    // Waits up to 60 seconds. On timeout it kills and reaps the child, so none is left behind, and
    // then fails.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

bool writePassword(const QByteArray &password)
{
    // Replaces the whole database with one "user:password:dazidade" line, so the run user is its
    // only entry.
    return writeFile(env("SAFEDESK_PAM_PASSDB"),
                     TestEnv::runUser().toUtf8() + ':' + password + ":dazidade\n");
}

// Non-owning pointers to the dialog's children, looked up by object name; a renamed widget leaves
// its pointer null.
struct Ui
{
    explicit Ui(PamAuthenticDialog &d)
        : user(d.findChild<QLineEdit *>(QStringLiteral("userNameEdit")))
        , password(d.findChild<QLineEdit *>(QStringLiteral("passwordEdit")))
        , message(d.findChild<QLabel *>(QStringLiteral("messageLabel")))
        , authenticate(d.findChild<QPushButton *>(QStringLiteral("authenticateBtn")))
        , cancel(d.findChild<QPushButton *>(QStringLiteral("cancelBtn")))
    {
    }
    bool complete() const { return user && password && message && authenticate && cancel; }
    QLineEdit *user;
    QLineEdit *password;
    QLabel *message;
    QPushButton *authenticate;
    QPushButton *cancel;
};
} // namespace

class TestPamAuthenticDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Without pam_wrapper's service directory the dialog would reach the system's real PAM
        // stack, so the whole class is skipped.
        if (env("PAM_WRAPPER_SERVICE_DIR").isEmpty())
            QSKIP("needs the harness's PAM set-up");
    }

    void init()
    {
        // Runs before every function and every row, restoring the known password after a row that
        // stored another one.
        QVERIFY(writePassword(TestEnv::testPassword().toUtf8()));
    }

    void showsTheRealUserAndKeepsItFixed()
    {
        PamAuthenticDialog dialog;
        Ui ui(dialog);
        QVERIFY(ui.complete());
        QCOMPARE(ui.user->text(), TestEnv::runUser());
        // The user name is shown but cannot be edited.
        QVERIFY(!ui.user->isEnabled());
        QCOMPARE(dialog.get_userName(), TestEnv::runUser());
    }

    // An empty password never reaches PAM: the fields stay enabled and no
    // worker runs, whether the button or Enter (default button) asks.
    void emptyPasswordIsRefusedLocally_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("button") << false;
        QTest::newRow("enter in the password field") << true;
    }
    void emptyPasswordIsRefusedLocally()
    {
        QFETCH(bool, byEnter);
        PamAuthenticDialog dialog;
        Ui ui(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Return in the password field reaches the dialog's default button.
        if (byEnter)
            QTest::keyClick(ui.password, Qt::Key_Return);
        else
            QTest::mouseClick(ui.authenticate, Qt::LeftButton);
        QCOMPARE(ui.message->toolTip(), QStringLiteral("Password can not be empty"));
        QVERIFY(ui.authenticate->isEnabled());
        QVERIFY(ui.password->isEnabled());
        // Gives any queued finished signal time to arrive before checking that none came.
        QTest::qWait(100);
        QVERIFY(finished.isEmpty());
        QVERIFY(dialog.isVisible());
    }

    // What the user types, what PAM holds, and what the user then sees.
    void authenticate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");

        const QString right = TestEnv::testPassword();
        QTest::newRow("right password") << right << right.toUtf8() << QByteArray() << true << QString();
        // Something a module says, such as a lock-out notice, replaces the
        // generic failure text.
        QTest::newRow("PAM message shown")
            << QStringLiteral("not-the-one") << right.toUtf8()
            << QByteArray("auth     optional  pam_echo.so Account locked, try again in 10 minutes\n") << false
            << QStringLiteral("Account locked, try again in 10 minutes");
        QTest::newRow("wrong password")
            << QStringLiteral("not-the-one") << right.toUtf8() << QByteArray() << false
            << QStringLiteral("Password authentication failed");
        // Passwords travel as UTF-8, the encoding they were set in on this
        // desktop; characters outside Latin-1 are not collapsed to '?'.
        const QString cyrillic = QStringLiteral("Пароль-€1");
        QTest::newRow("outside Latin-1, right") << cyrillic << cyrillic.toUtf8() << QByteArray() << true
                                                << QString();
        QTest::newRow("outside Latin-1, only equal as '?'")
            << cyrillic << cyrillic.toLatin1() << QByteArray() << false
            << QStringLiteral("Password authentication failed");
        const QString latin = QStringLiteral("Grüße-123");
        QTest::newRow("Latin-1 but not ASCII") << latin << latin.toUtf8() << QByteArray() << true << QString();
    }
    void authenticate()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, before);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        // In the parent, a row with extra service lines only launches the child. In the child
        // inVariant is true, so the same row continues below against the child's stack.
        if (!before.isEmpty() && !inVariant()) {
            QVERIFY(runInVariant(serviceFile(before), "authenticate"));
            return;
        }
        // The stored bytes can differ from what is typed. In the "only equal as '?'" row, the
        // Latin-1 conversion turns each Cyrillic letter and the euro sign into '?', so the UTF-8
        // the dialog sends does not match.
        QVERIFY(writePassword(stored));

        PamAuthenticDialog dialog;
        Ui ui(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ui.password->setText(typed);
        QTest::mouseClick(ui.authenticate, Qt::LeftButton);

        if (accepted) {
            // Success ends the dialog with result 1, checked both in the signal's argument and in
            // result().
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
            QCOMPARE(finished.at(0).at(0).toInt(), 1);
            QCOMPARE(dialog.result(), 1);
            return;
        }
        // Failure: the fields come back and the dialog stays open.
        QTRY_VERIFY_WITH_TIMEOUT(ui.authenticate->isEnabled(), 10000);
        QVERIFY(ui.password->isEnabled());
        QVERIFY(finished.isEmpty());
        QVERIFY(dialog.isVisible());
        const QString shown = ui.message->toolTip();
        QCOMPARE(shown, message);
        QCOMPARE(ui.message->text(), message);

        // Typing clears the message at once.
        QTest::keyClick(ui.password, Qt::Key_A);
        QVERIFY(ui.message->toolTip().isEmpty());
        QVERIFY(ui.message->text().isEmpty());
    }

    // A single dialog object takes a second attempt after a failure, this time submitted with
    // Return in the field.
    void retryAfterFailureSucceeds()
    {
        PamAuthenticDialog dialog;
        Ui ui(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ui.password->setText(QStringLiteral("wrong"));
        QTest::mouseClick(ui.authenticate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ui.authenticate->isEnabled(), 10000);
        QCOMPARE(ui.message->toolTip(), QStringLiteral("Password authentication failed"));
        ui.password->setText(TestEnv::testPassword());
        QTest::keyClick(ui.password, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
    }

    // Leaving while PAM is still working: the dialog waits for the exchange
    // to end before it finishes, and a late success does not overturn the
    // user's choice.
    void leaveWhilePamWorks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("cancel") << QStringLiteral("cancel") << -1;
        QTest::newRow("title bar close") << QStringLiteral("close") << -1;
        QTest::newRow("escape") << QStringLiteral("escape") << 0;
    }
    void leaveWhilePamWorks()
    {
        QFETCH(QString, how);
        QFETCH(int, result);

        // The parent removes this marker and writes the script that creates it; the child checks
        // it. Each row uses its own name.
        const QString marker = scratch() + QStringLiteral("/pam-ended-") + how;
        if (!inVariant()) {
            QFile::remove(marker);
            const QString script = scratch() + QStringLiteral("/slow-") + how + QStringLiteral(".sh");
            // The script sleeps one second before touching the marker, so PAM's auth phase lasts
            // at least that long. The line is optional, so the script's exit status does not
            // decide the outcome.
            QVERIFY(writeFile(script, "#!/bin/sh\nsleep 1\n: > '" + marker.toLocal8Bit() + "'\n",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(runInVariant(serviceFile("auth     optional  pam_exec.so quiet " + script.toLocal8Bit() + "\n"),
                                 "leaveWhilePamWorks"));
            return;
        }

        PamAuthenticDialog dialog;
        Ui ui(dialog);
        bool endedBeforeFinish = false;
        // Connected before the spy. It records whether the marker already existed when finished
        // was emitted, that is, whether PAM had returned by then.
        connect(&dialog, &QDialog::finished, this, [&] { endedBeforeFinish = QFile::exists(marker); });
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ui.password->setText(TestEnv::testPassword());
        QTest::mouseClick(ui.authenticate, Qt::LeftButton);
        // A button disabled straight after the click shows that the exchange has started.
        QVERIFY(!ui.authenticate->isEnabled());
        // 200 ms falls well inside the one-second sleep, so the user leaves below while PAM is
        // still working.
        QTest::qWait(200);
        QVERIFY2(!QFile::exists(marker), "PAM ended too early for this test");

        if (how == QLatin1String("cancel")) {
            QTest::mouseClick(ui.cancel, Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            // The title bar's close button is the MenuBtn whose tool tip is "Close"; if several
            // match, the last one wins.
            const auto close = dialog.findChildren<QPushButton *>(QStringLiteral("MenuBtn"));
            QPushButton *closeBtn = nullptr;
            for (QPushButton *b : close)
                if (b->toolTip() == QLatin1String("Close"))
                    closeBtn = b;
            QVERIFY(closeBtn);
            QTest::mouseClick(closeBtn, Qt::LeftButton);
        } else {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }

        // Checked with no wait at all. Leaving blocks until PAM returns, so finished must already
        // have been emitted exactly once.
        QCOMPARE(finished.count(), 1);
        QVERIFY(endedBeforeFinish);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        // A late result from the worker has had time to arrive by now; the count and the result
        // must not change.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), result);
        QVERIFY(!dialog.isVisible());
    }

    // Destroying the dialog right after exec() while PAM still runs must
    // neither crash nor leave the worker behind.
    void destroyWhilePamWorks()
    {
        if (!inVariant()) {
            const QString script = scratch() + QStringLiteral("/slow-destroy.sh");
            // The script writes pam-ended next to itself, which is in the scratch directory where
            // the child looks for it as ended.
            QVERIFY(writeFile(script, "#!/bin/sh\nsleep 1\n: > \"$(dirname \"$0\")/pam-ended\"\n",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(runInVariant(serviceFile("auth     optional  pam_exec.so quiet " + script.toLocal8Bit() + "\n"),
                                 "destroyWhilePamWorks"));
            return;
        }
        const QString ended = scratch() + QStringLiteral("/pam-ended");
        QFile::remove(ended);
        auto *dialog = new PamAuthenticDialog;
        Ui ui(*dialog);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Counts the process's threads through Linux's /proc/self/task entries.
        const int threadsBefore = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        ui.password->setText(TestEnv::testPassword());
        QTest::mouseClick(ui.authenticate, Qt::LeftButton);
        // The worker is running PAM when the dialog goes.
        QTRY_VERIFY(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()
                    > threadsBefore);
        // The script is still in its one-second sleep.
        QVERIFY(!QFileInfo::exists(ended));
        delete dialog;
        // Destruction waited for PAM to return, and the worker is gone.
        QVERIFY(QFileInfo::exists(ended));
        // Retried, because the thread's exit can lag a little behind the join.
        QTRY_COMPARE(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                     threadsBefore);
    }
};

// QTEST_MAIN's main accepts the "function:tag" argument that runInVariant passes to the child.
QTEST_MAIN(TestPamAuthenticDialog)
#include "tst_pamauthenticdialog.moc"
