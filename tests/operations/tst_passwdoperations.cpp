// SPDX-License-Identifier: GPL-3.0-or-later
// The file manager's unlock, delete, "release lock" and rename operations,
// end to end on real boxes in the test account's home: the operation opens
// its password prompt, the test answers it like a user, and the box, the
// result and the watcher file tell what happened.
//
// SAFEDESK_KISTSM points at a recording wrapper around the stand-in kistsm
// tool, so the kistsm rows run the real tool and the test can still see
// the arguments of its last run.
#include <QtTest>

#include "BoxFixture.h"
#include "BoxState.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "FakeTool.h"
#include "ModalDriver.h"
#include "Operation.h"
#include "OperationFactory.h"
#include "PasswdAuthDialog.h"
#include "PasswdAuthMessagebox.h"
#include "PswLineEdit.h"
#include "TestEnv.h"

#include <kistadm.h>

#include <QLabel>
#include <QPushButton>

#include <memory>

using Box::COperation;
using Box::COperationFactory;

namespace {

// Path of the watcher file that tells other windows of a change. A row with watcherBlocked makes a
// directory here so the file cannot be written. init removes a leftover file and cleanup removes
// the directory.
const QString WatcherPath = QStringLiteral("/tmp/box-watcher");
// A password the boxes never have. cleanupTestCase checks that it, like the right password, never
// reaches a log line.
const QString Wrong = QStringLiteral("Wrong-pass9");
// Name of the file makeBox writes into every box it builds; hasContent reads it back to show an
// open box kept its files.
const QString Content = QStringLiteral("kept.txt");

// What makeBox builds before the operation runs. None builds nothing, for rows whose name is empty
// or too long for a box to exist.
enum class State { None, Plain, Locked, Unlocked };
// How the user leaves the dialog after the typed attempts.
enum class End { LastAttempt, Cancel, Close, Escape };

// Text of every Qt message from initTestCase on, across all cases, searched for passwords once
// every case has run.
QStringList g_log;

// Installed in place of Qt's default handler, so messages are collected instead of printed; type
// and context are dropped and only the text is kept.
void keepLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log << msg;
}

// The widgets a handler needs from either dialog class, so one lambda can drive both.
struct Prompt
{
    PswLineEdit *field;
    QLabel *message;
    QPushButton *confirm;
    QPushButton *cancel;
    QPushButton *close;
};

// Anything that is not a PasswdAuthDialog is cast as a PasswdAuthMessagebox; callers only hand
// ModalDriver these two class names.
Prompt promptOf(QWidget *w)
{
    if (auto *a = qobject_cast<PasswdAuthDialog *>(w))
        return {a->passwordEdit(), a->messageLabel(), a->confirmButton(), a->cancelButton(),
                a->titleBar()->get_closeBtn()};
    auto *m = qobject_cast<PasswdAuthMessagebox *>(w);
    return {m->passwordEdit(), m->messageLabel(), m->confirmButton(), m->cancelButton(),
            m->titleBar()->get_closeBtn()};
}

} // namespace

// Lets QTest::addColumn and QFETCH carry these enum types as row data.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(End)
Q_DECLARE_METATYPE(COperationFactory::EOperation)

class TestPasswdOperations : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir {QDir::homePath() + QStringLiteral("/kistsm-XXXXXX")};
    // Wrapper script made in initTestCase that records the arguments of the tool's last run. init
    // calls forget() so recordedArgs shows only the current case; removeArguments_data expects the
    // marker "<tool did not run>" when the tool did not run.
    std::unique_ptr<FakeTool> m_tool;
    // Box names a case may have made, both old and new names for rename rows; cleanup removes each
    // non-empty one and clears the list.
    QStringList m_made;

    // Columns shared by the unlock, remove, releaseLock and rename tables. after and afterNew are
    // BoxState::of strings for the old and new names, with an empty afterNew meaning not checked;
    // messages are the tooltips shown after each refused attempt.
    void addColumns()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("kistsm");
        QTest::addColumn<bool>("watcherBlocked");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<End>("end");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("afterNew");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<QStringList>("messages");
    }

    // One operation on one box, the dialog answered as the row says.
    void runCase(COperationFactory::EOperation kind, const QByteArray &dialogClass)
    {
        // Every column from addColumns is fetched, so the four tables must keep these names and
        // types.
        QFETCH(QString, name);
        QFETCH(State, state);
        QFETCH(bool, kistsm);
        QFETCH(bool, watcherBlocked);
        QFETCH(QStringList, attempts);
        QFETCH(End, end);
        QFETCH(QString, newName);
        QFETCH(int, expected);
        QFETCH(QString, after);
        QFETCH(QString, afterNew);
        QFETCH(bool, notified);
        QFETCH(QStringList, messages);

        // Recorded before makeBox so cleanup still removes the boxes when a QVERIFY below ends the
        // case early.
        m_made << name << newName;
        QVERIFY(makeBox(name, state));
        // A directory at the watcher path keeps the operation from writing its watcher file there.
        if (watcherBlocked)
            QVERIFY(QDir().mkdir(WatcherPath));

        // Tooltips of the message label, one per attempt that left the dialog open.
        QStringList seen;
        // The handler runs on each shown dialog of this class; seen() counts those dialogs and is
        // checked after the operation returns.
        ModalDriver driver(dialogClass);
        driver.setHandler([&](QWidget *w) {
            const Prompt p = promptOf(w);
            // Each attempt is typed and confirmed; a dialog still visible afterwards refused it.
            // For {Wrong, right}, the first confirm leaves it open and records "Password is
            // error", the second closes it, so messages holds one entry.
            for (const QString &attempt : attempts) {
                // Cleared first so each attempt is typed into an empty field, whatever an earlier
                // one left there.
                p.field->clear();
                QTest::keyClicks(p.field, attempt);
                QTest::mouseClick(p.confirm, Qt::LeftButton);
                if (w->isVisible())
                    seen << p.message->toolTip();
            }
            // LastAttempt adds nothing, leaving the dialog as the last confirm left it; the other
            // ends need the dialog still open.
            switch (end) {
            case End::LastAttempt: break;
            case End::Cancel: QTest::mouseClick(p.cancel, Qt::LeftButton); break;
            case End::Close: QTest::mouseClick(p.close, Qt::LeftButton); break;
            case End::Escape:
                // Escape goes to the focused widget, or to the dialog itself when nothing has
                // focus.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
                break;
            }
        });

        // Parent handed to the factory; it lives until runCase returns, after the operation is
        // done.
        QWidget owner;
        COperationFactory factory;
        // construct_operation returns a raw pointer; the unique_ptr owns it and deletes it when
        // runCase returns.
        std::unique_ptr<COperation> op(factory.construct_operation(kind, &owner));
        QVERIFY(op);
        op->m_boxName = name;
        if (kistsm)
            op->set_property(COperation::ePropUseKistSM, QStringLiteral("True"));
        // An empty newName leaves the property unset, which the "no new name" rename row relies
        // on.
        if (!newName.isEmpty())
            op->set_property(COperation::ePropNewName, newName);
        // Rows expect 0, -1 or 1 here; which outcome maps to which code differs per operation and
        // is spelled out in each table.
        QCOMPARE(op->exec_operation(), expected);

        // An empty name must end the operation before any dialog; any other name shows exactly
        // one.
        QCOMPARE(driver.seen(), name.isEmpty() ? 0 : 1);
        QCOMPARE(seen, messages);
        // With no name there is no box to ask about.
        if (!name.isEmpty())
            QCOMPARE(BoxState::of(name), after);
        if (!afterNew.isEmpty())
            QCOMPARE(BoxState::of(newName), afterNew);
        QCOMPARE(BoxState::notifiedByThisProcess(), notified);
        // Whichever name the box has now, an open box kept its files.
        const QString now = afterNew.isEmpty() ? name : newName;
        // Only open boxes are read, because a locked box is unmounted and its file is not at its
        // path.
        if (BoxState::of(now) == QLatin1String("unlocked") || BoxState::of(now) == QLatin1String("plain"))
            QVERIFY(hasContent(now));
    }

    // Every box starts with a file in it; a locked one is locked over it.
    bool makeBox(const QString &name, State state)
    {
        // Locked is built unlocked, filled, then unmounted, so the file sits inside the encrypted
        // box. Any failing step makes makeBox false.
        switch (state) {
        case State::None: return true;
        case State::Plain: return BoxFixture::createPlain(name) && writeContent(name);
        case State::Unlocked: return BoxFixture::createEncrypted(name, true) && writeContent(name);
        case State::Locked:
            return BoxFixture::createEncrypted(name, true) && writeContent(name)
                && Box::CEngine::getInstance()->umount_encryptedBox(name) == 0;
        }
        // Reached only for a value outside the enum.
        return false;
    }

    // The box path comes from the engine; false when the lookup fails, the file cannot be opened,
    // or fewer than 7 bytes are written.
    static bool writeContent(const QString &name)
    {
        Box::SBoxItem item;
        if (Box::CEngine::getInstance()->get_boxInfoByName(name, item) != 0)
            return false;
        QFile f(item.strPath + QLatin1Char('/') + Content);
        return f.open(QIODevice::WriteOnly) && f.write("content") == 7;
    }

    // True only when the file reads back exactly as writeContent wrote it.
    static bool hasContent(const QString &name)
    {
        Box::SBoxItem item;
        if (Box::CEngine::getInstance()->get_boxInfoByName(name, item) != 0)
            return false;
        QFile f(item.strPath + QLatin1Char('/') + Content);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "content";
    }

private Q_SLOTS:
    // Sets up the tool wrapper, the engine and the log capture before any case runs.
    void initTestCase()
    {
        if (TestEnv::isRoot())
            QSKIP("boxes need the non-root test account");
        // The path of the built kistsm tool; the wrapper runs it, so it must be executable.
        const QString real = qEnvironmentVariable("SAFEDESK_REAL_KISTSM");
        QVERIFY2(QFileInfo(real).isExecutable(), "the build's kistsm tool");
        QVERIFY(m_dir.isValid());
        // Where a name run through a shell would leave its file.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const QString path = m_dir.filePath(QStringLiteral("kistsm"));
        m_tool.reset(new FakeTool(path));
        // The wrapper replaces itself with the real tool and passes every argument through
        // unchanged.
        QVERIFY(m_tool->script("exec '" + QFile::encodeName(real) + "' \"$@\""));
        // Set before init_box so the engine is initialised with the wrapper in the environment.
        qputenv("SAFEDESK_KISTSM", QFile::encodeName(path));
        QCOMPARE(Box::CEngine::getInstance()->init_box(), 0);
        // Installed last, so every message from here to cleanupTestCase lands in g_log.
        qInstallMessageHandler(keepLog);
    }

    // Restores Qt's default handler first, so the QVERIFY2 messages below are printed rather than
    // collected.
    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        // Every log line of every case: a password must never be among them.
        for (const QString &line : qAsConst(g_log)) {
            QVERIFY2(!line.contains(BoxFixture::password()), qPrintable(line));
            QVERIFY2(!line.contains(Wrong), qPrintable(line));
        }
    }

    void init()
    {
        // Each case starts with no watcher file and no recorded tool run from an earlier case.
        QFile::remove(WatcherPath);
        m_tool->forget();
    }

    void cleanup()
    {
        // rmdir removes only the directory a watcherBlocked row made; a watcher file there stays
        // until the next init removes it.
        QDir().rmdir(WatcherPath);
        for (const QString &name : qAsConst(m_made))
            if (!name.isEmpty())
                BoxFixture::remove(name);
        m_made.clear();
    }

    // For unlock, giving up returns -1 and leaves the box locked; a correct password returns 0 and
    // notifies.
    void unlock_data()
    {
        addColumns();
        const QString right = BoxFixture::password();
        const QString box = QStringLiteral("ubox");
        const QString wrongText = QStringLiteral("Password is error");

        QTest::newRow("wrong, then right") << box << State::Locked << false << false << QStringList{Wrong, right}
                                           << End::LastAttempt << QString() << 0 << "unlocked" << QString() << true
                                           << QStringList{wrongText};
        // One refused attempt and then Cancel: a single message, -1, box still locked, no notice.
        QTest::newRow("wrong, then Cancel") << box << State::Locked << false << false << QStringList{Wrong}
                                            << End::Cancel << QString() << -1 << "locked" << QString() << false
                                            << QStringList{wrongText};
        QTest::newRow("close") << box << State::Locked << false << false << QStringList() << End::Close << QString()
                               << -1 << "locked" << QString() << false << QStringList();
        QTest::newRow("Escape") << box << State::Locked << false << false << QStringList() << End::Escape
                                << QString() << -1 << "locked" << QString() << false << QStringList();
        QTest::newRow("kistsm: wrong, then right") << box << State::Locked << true << false
                                                   << QStringList{Wrong, right} << End::LastAttempt << QString() << 0
                                                   << "unlocked" << QString() << true << QStringList{wrongText};
        // The box opens, but the watcher file cannot be written, so the result is 1 and nothing is
        // notified.
        QTest::newRow("unlocked, but no watcher") << box << State::Locked << false << true << QStringList{right}
                                                  << End::LastAttempt << QString() << 1 << "unlocked" << QString()
                                                  << false << QStringList();
        // State None: no box is made, and no dialog is expected.
        QTest::newRow("no name: no dialog") << QString() << State::None << false << false << QStringList()
                                            << End::Cancel << QString() << -1 << QString() << QString() << false
                                            << QStringList();
        // Names a file manager may pass: the library takes them as they are.
        QTest::newRow("blanks, quotes, $(...)") << QStringLiteral("a b \"c\" 'd' $(touch x) `id`") << State::Locked
                                                << true << false << QStringList{right} << End::LastAttempt
                                                << QString() << 0 << "unlocked" << QString() << true
                                                << QStringList();
        QTest::newRow("non-ASCII") << QStringLiteral("保险箱_é") << State::Locked << false << false
                                   << QStringList{right} << End::LastAttempt << QString() << 0 << "unlocked"
                                   << QString() << true << QStringList();
        // Too long for the box library: refused when confirmed.
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('n')) << State::None << false << false
                                   << QStringList{right} << End::LastAttempt << QString() << -1 << "gone"
                                   << QString() << false << QStringList();
    }

    void unlock()
    {
        // eReleaseCryptBox is driven through PasswdAuthDialog.
        runCase(COperationFactory::eReleaseCryptBox, "PasswdAuthDialog");
        // Nothing ran through a shell: the quoted command made no file.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    }

    // Unlike unlock, remove returns 0 even when the user gives up, and its messages read
    // differently.
    void remove_data()
    {
        addColumns();
        const QString right = BoxFixture::password();
        const QString box = QStringLiteral("dbox");
        const QString wrongText = QStringLiteral("Wrong password");

        QTest::newRow("encrypted, wrong then right") << box << State::Unlocked << false << false
                                                     << QStringList{Wrong, right} << End::LastAttempt << QString()
                                                     << 0 << "gone" << QString() << true
                                                     << QStringList{wrongText};
        // An empty confirm is refused with its own message; after Cancel the box is still there
        // and unlocked.
        QTest::newRow("encrypted, empty then Cancel") << box << State::Unlocked << false << false
                                                      << QStringList{QString()} << End::Cancel << QString() << 0
                                                      << "unlocked" << QString() << false
                                                      << QStringList{QStringLiteral("Password can not be empty")};
        // A refused attempt and then Close: the box is not deleted, yet it ends locked and the
        // change is notified.
        QTest::newRow("encrypted, wrong then close") << box << State::Unlocked << false << false
                                                     << QStringList{Wrong} << End::Close << QString() << 0
                                                     << "locked" << QString() << true << QStringList{wrongText};
        QTest::newRow("encrypted, Escape") << box << State::Locked << false << false << QStringList() << End::Escape
                                           << QString() << 0 << "locked" << QString() << false << QStringList();
        QTest::newRow("kistsm, encrypted, right") << box << State::Unlocked << true << false << QStringList{right}
                                                  << End::LastAttempt << QString() << 0 << "gone" << QString()
                                                  << true << QStringList();
        // A plain box is deleted on confirm with an empty field.
        QTest::newRow("plain, confirm") << box << State::Plain << false << false << QStringList{QString()}
                                        << End::LastAttempt << QString() << 0 << "gone" << QString() << true
                                        << QStringList();
        QTest::newRow("plain, Cancel") << box << State::Plain << false << false << QStringList() << End::Cancel
                                       << QString() << 0 << "plain" << QString() << false << QStringList();
        QTest::newRow("kistsm, plain, confirm") << box << State::Plain << true << false << QStringList{QString()}
                                                << End::LastAttempt << QString() << 0 << "gone" << QString()
                                                << true << QStringList();
        // The confirmation cannot tell the windows: nothing is deleted.
        QTest::newRow("encrypted, right, no watcher") << box << State::Locked << false << true
                                                      << QStringList{right} << End::LastAttempt << QString() << 0
                                                      << "locked" << QString() << false << QStringList();
        // Deleted, but the windows were not told.
        QTest::newRow("plain, no watcher") << box << State::Plain << false << true << QStringList{QString()}
                                           << End::LastAttempt << QString() << 1 << "gone" << QString() << false
                                           << QStringList();
        // As for unlock, an empty name returns -1 with no dialog.
        QTest::newRow("no name: no dialog") << QString() << State::None << false << false << QStringList()
                                            << End::Cancel << QString() << -1 << QString() << QString() << false
                                            << QStringList();
        QTest::newRow("blanks, quotes, $(...)") << QStringLiteral("a b \"c\" 'd' $(touch x) `id`") << State::Locked
                                                << true << false << QStringList{right} << End::LastAttempt
                                                << QString() << 0 << "gone" << QString() << true << QStringList();
        QTest::newRow("non-ASCII") << QStringLiteral("保险箱_é") << State::Plain << true << false
                                   << QStringList{QString()} << End::LastAttempt << QString() << 0 << "gone"
                                   << QString() << true << QStringList();
        // No box was made; Escape without an attempt still returns 0.
        QTest::newRow("255 bytes: nothing to delete") << QString(255, QLatin1Char('n')) << State::None << false
                                                      << false << QStringList() << End::Escape << QString() << 0
                                                      << "gone" << QString() << false << QStringList();
    }

    void remove()
    {
        // eDeleteBox is driven through PasswdAuthMessagebox.
        runCase(COperationFactory::eDeleteBox, "PasswdAuthMessagebox");
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    }

    // Which back end deletes, and with what: the library needs no
    // passphrase; the tool gets it for an encrypted box only.
    void removeArguments_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("kistsm");
        QTest::addColumn<QStringList>("lastToolRun");

        const QString box = QStringLiteral("abox");
        const QString right = BoxFixture::password();
        QTest::newRow("library, encrypted") << State::Unlocked << false << QStringList{QStringLiteral("<tool did not run>")};
        QTest::newRow("library, plain") << State::Plain << false << QStringList{QStringLiteral("<tool did not run>")};
        QTest::newRow("kistsm, encrypted")
            << State::Unlocked << true
            << QStringList{QStringLiteral("--delete-box"), box, QStringLiteral("--password"), right};
        QTest::newRow("kistsm, plain") << State::Plain << true << QStringList{QStringLiteral("--delete-box"), box};
    }

    // The box name must match the one in removeArguments_data, whose expected argument lists
    // contain it.
    void removeArguments()
    {
        QFETCH(State, state);
        QFETCH(bool, kistsm);
        QFETCH(QStringList, lastToolRun);
        const QString box = QStringLiteral("abox");
        m_made << box;

        QVERIFY(makeBox(box, state));
        ModalDriver driver("PasswdAuthMessagebox");
        // The password is typed for every row, plain ones included; the kistsm plain row shows it
        // is not passed on for a plain box.
        driver.setHandler([](QWidget *w) {
            const Prompt p = promptOf(w);
            QTest::keyClicks(p.field, BoxFixture::password());
            QTest::mouseClick(p.confirm, Qt::LeftButton);
        });
        COperationFactory factory;
        // Unlike runCase, the operation gets no parent widget here.
        std::unique_ptr<COperation> op(factory.construct_operation(COperationFactory::eDeleteBox, nullptr));
        op->m_boxName = box;
        if (kistsm)
            op->set_property(COperation::ePropUseKistSM, QStringLiteral("True"));
        QCOMPARE(op->exec_operation(), 0);
        QCOMPARE(BoxState::of(box), QStringLiteral("gone"));
        QCOMPARE(m_tool->recordedArgs(), lastToolRun);
    }

    // releaseLock returns 0 on every way out except a blocked watcher (1) and an empty name (-1).
    void releaseLock_data()
    {
        addColumns();
        const QString right = BoxFixture::password();
        const QString box = QStringLiteral("rbox");

        // The right password on a locked box leaves it locked and still notifies.
        QTest::newRow("locked, right") << box << State::Locked << false << false << QStringList{right}
                                       << End::LastAttempt << QString() << 0 << "locked" << QString() << true
                                       << QStringList();
        // A box that was open ends locked even though the only attempt was wrong and the dialog
        // was cancelled.
        QTest::newRow("unlocked, wrong then Cancel: stays locked")
            << box << State::Unlocked << false << false << QStringList{Wrong} << End::Cancel << QString() << 0
            << "locked" << QString() << true << QStringList{QStringLiteral("Password is error")};
        QTest::newRow("close") << box << State::Locked << false << false << QStringList() << End::Close
                               << QString() << 0 << "locked" << QString() << false << QStringList();
        QTest::newRow("Escape") << box << State::Locked << false << false << QStringList() << End::Escape
                                << QString() << 0 << "locked" << QString() << false << QStringList();
        QTest::newRow("kistsm, unlocked, right") << box << State::Unlocked << true << false << QStringList{right}
                                                 << End::LastAttempt << QString() << 0 << "locked" << QString()
                                                 << true << QStringList();
        // A plain box stays plain; the confirm still notifies.
        QTest::newRow("plain, confirm") << box << State::Plain << false << false << QStringList{QString()}
                                        << End::LastAttempt << QString() << 0 << "plain" << QString() << true
                                        << QStringList();
        QTest::newRow("right, no watcher") << box << State::Locked << false << true << QStringList{right}
                                           << End::LastAttempt << QString() << 1 << "locked" << QString() << false
                                           << QStringList();
        QTest::newRow("no name: no dialog") << QString() << State::None << false << false << QStringList()
                                            << End::Cancel << QString() << -1 << QString() << QString() << false
                                            << QStringList();
    }

    void releaseLock()
    {
        // eReleaseLockBox through PasswdAuthDialog; no odd names are tried here, so no check for x
        // follows.
        runCase(COperationFactory::eReleaseLockBox, "PasswdAuthDialog");
    }

    // For rename, after is the old name's state and afterNew the new name's; a done rename leaves
    // the old name gone.
    void rename_data()
    {
        addColumns();
        const QString right = BoxFixture::password();
        const QString box = QStringLiteral("nbox");
        const QString to = QStringLiteral("nbox_new");

        QTest::newRow("locked, right") << box << State::Locked << false << false << QStringList{right}
                                       << End::LastAttempt << to << 0 << "gone" << "locked" << true
                                       << QStringList();
        QTest::newRow("wrong, then right") << box << State::Locked << false << false << QStringList{Wrong, right}
                                           << End::LastAttempt << to << 0 << "gone" << "locked" << true
                                           << QStringList{QStringLiteral("Password is error")};
        // Proven with the password, locked on the way, renamed locked.
        QTest::newRow("unlocked, right") << box << State::Unlocked << false << false << QStringList{right}
                                         << End::LastAttempt << to << 0 << "gone" << "locked" << true
                                         << QStringList();
        // With no new name the dialog is still answered, yet the box keeps its name and no notice
        // is sent, with result 0.
        QTest::newRow("no new name") << box << State::Locked << false << false << QStringList{right}
                                     << End::LastAttempt << QString() << 0 << "locked" << QString() << false
                                     << QStringList();
        // The kistsm flag is set, but the library renames; rename checks the tool never got
        // --rename-box.
        QTest::newRow("kistsm: library renames") << box << State::Locked << true << false << QStringList{right}
                                                 << End::LastAttempt << to << 0 << "gone" << "locked" << true
                                                 << QStringList();
        QTest::newRow("plain") << box << State::Plain << false << false << QStringList{QString()}
                               << End::LastAttempt << to << 0 << "gone" << "plain" << true << QStringList();
        // Cancel, Close and Escape all return 0, keep the box locked under its old name and create
        // nothing under the new one.
        QTest::newRow("Cancel") << box << State::Locked << false << false << QStringList() << End::Cancel << to
                                << 0 << "locked" << "gone" << false << QStringList();
        QTest::newRow("close") << box << State::Locked << false << false << QStringList() << End::Close << to << 0
                               << "locked" << "gone" << false << QStringList();
        QTest::newRow("Escape") << box << State::Locked << false << false << QStringList() << End::Escape << to
                                << 0 << "locked" << "gone" << false << QStringList();
        // Renamed under the new name, but with the watcher blocked the result is 1 and no one is
        // notified.
        QTest::newRow("renamed, but no watcher") << box << State::Plain << false << true << QStringList{QString()}
                                                 << End::LastAttempt << to << 1 << "gone" << "plain" << false
                                                 << QStringList();
        // Both names carry blanks, quotes or non-ASCII; the rename still completes and no
        // shell-made file appears.
        QTest::newRow("odd names") << QStringLiteral("a b \"c\" $(touch x)") << State::Plain << true << false
                                   << QStringList{QString()} << End::LastAttempt << QStringLiteral("保险箱 'd'") << 0
                                   << "gone" << "plain" << true << QStringList();
        // The new name is set, but an empty old name still returns -1 before any dialog.
        QTest::newRow("no name: no dialog") << QString() << State::None << false << false << QStringList()
                                            << End::Cancel << to << -1 << QString() << QString() << false
                                            << QStringList();
    }

    // New names the box library refuses: the result says why, the box keeps
    // its name and nobody is told of a change.
    void renameRefused_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<int>("expected");

        // Error codes come from kistadm.h; "other" is created by renameRefused so the name is
        // already in use.
        QTest::newRow("taken") << QStringLiteral("other") << int(BOX_ERR_EXISTS);
        QTest::newRow("slash") << QStringLiteral("a/b") << int(BOX_ERR_INVALID_NAME);
        QTest::newRow("dot dot") << QStringLiteral("..") << int(BOX_ERR_INVALID_NAME);
        QTest::newRow("256 bytes") << QString(256, QLatin1Char('n')) << int(BOX_ERR_INVALID_NAME);
    }

    // Both boxes are plain, so the handler only confirms, with an empty field.
    void renameRefused()
    {
        QFETCH(QString, newName);
        QFETCH(int, expected);
        const QString box = QStringLiteral("fbox");
        // Both names are recorded before they are created so cleanup removes them even if creation
        // fails partway.
        m_made << box << QStringLiteral("other");
        QVERIFY(BoxFixture::createPlain(box));
        QVERIFY(BoxFixture::createPlain(QStringLiteral("other")));

        ModalDriver driver("PasswdAuthDialog");
        driver.setHandler([](QWidget *w) { QTest::mouseClick(promptOf(w).confirm, Qt::LeftButton); });
        COperationFactory factory;
        std::unique_ptr<COperation> op(factory.construct_operation(COperationFactory::eRenameBox, nullptr));
        op->m_boxName = box;
        op->set_property(COperation::ePropNewName, newName);
        // The result is the library's error code itself, not 0, -1 or 1.
        QCOMPARE(op->exec_operation(), expected);
        // The box is still reachable under its old name and still plain.
        QCOMPARE(BoxState::of(box), QStringLiteral("plain"));
        QVERIFY(!BoxState::notifiedByThisProcess());
    }

    void rename()
    {
        // eRenameBox through PasswdAuthDialog, with the shared columns.
        runCase(COperationFactory::eRenameBox, "PasswdAuthDialog");
        // With the kistsm flag the tool proves the password; it never renames.
        QVERIFY(!m_tool->recordedArgs().contains(QStringLiteral("--rename-box")));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    }
};

// Builds the application object the dialogs need and runs each private slot as a test, each *_data
// slot feeding rows to the slot of the same name.
QTEST_MAIN(TestPasswdOperations)
#include "tst_passwdoperations.moc"
