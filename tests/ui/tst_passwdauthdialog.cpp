// SPDX-License-Identifier: GPL-3.0-or-later
// The two password prompts on real boxes made through the box library in
// the test account's home, under a real X server. The kistsm rows run the
// stand-in tool the harness points SAFEDESK_KISTSM at.
#include <QtTest>

#include "BoxFixture.h"
#include "BoxState.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "PasswdAuthDialog.h"
#include "PasswdAuthMessagebox.h"
#include "PswLineEdit.h"
#include "TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Tests the password prompt and the deletion confirmation on boxes that BoxFixture builds,
// checking sizes, texts, focus, the result each way out gives, and what Confirm does to the box
// state. Helpers hide which of the two dialog types a test holds. makeDialog builds either type,
// the *Of helpers reach the same widget on both, act clicks or presses a key, and outcome turns
// "still visible" into StaysOpen so one int column covers every result. WatcherPath is cleared
// before and after each test; a row with watcherBlocked puts a directory there before the dialog
// runs. MemoryScanner searches the process's own memory to check that the typed password is gone
// after destruction.
const QString WatcherPath = QStringLiteral("/tmp/box-watcher");
// Each test that makes a box uses this name, and cleanup removes it.
const QString Box1 = QStringLiteral("pwbox");
const QString Wrong = QStringLiteral("Wrong-pass9");
// Result column value for "the dialog is still open".
const int StaysOpen = 1000;

enum class Kind { Auth, Messagebox };
enum class Action { ConfirmClick, CancelClick, CloseClick, EscapeKey, OKey, CKey, ReturnKey, AltOKey };
enum class State { Plain, Locked, Unlocked };

// Plain makes an unencrypted box; Locked and Unlocked make an encrypted one, with the flag
// choosing unlocked.
bool makeBox(const QString &name, State state)
{
    if (state == State::Plain)
        return BoxFixture::createPlain(name);
    return BoxFixture::createEncrypted(name, state == State::Unlocked);
}

// The prompt is built in mode 0; layout shows that mode 1 is titled "Rename". The caller owns the
// result, since it has no parent.
QDialog *makeDialog(Kind kind, const QString &name, bool kistsm)
{
    if (kind == Kind::Auth)
        return new PasswdAuthDialog(nullptr, name, 0, kistsm);
    return new PasswdAuthMessagebox(nullptr, name, kistsm);
}

// Anything that is not a PasswdAuthDialog is cast to PasswdAuthMessagebox, which holds because
// makeDialog builds only these two types. The helpers below follow the same pattern.
QPushButton *confirmOf(QDialog *d)
{
    if (auto *a = qobject_cast<PasswdAuthDialog *>(d))
        return a->confirmButton();
    return static_cast<PasswdAuthMessagebox *>(d)->confirmButton();
}

QPushButton *cancelOf(QDialog *d)
{
    if (auto *a = qobject_cast<PasswdAuthDialog *>(d))
        return a->cancelButton();
    return static_cast<PasswdAuthMessagebox *>(d)->cancelButton();
}

QPushButton *closeOf(QDialog *d)
{
    if (auto *a = qobject_cast<PasswdAuthDialog *>(d))
        return a->titleBar()->get_closeBtn();
    return static_cast<PasswdAuthMessagebox *>(d)->titleBar()->get_closeBtn();
}

PswLineEdit *fieldOf(QDialog *d)
{
    if (auto *a = qobject_cast<PasswdAuthDialog *>(d))
        return a->passwordEdit();
    return static_cast<PasswdAuthMessagebox *>(d)->passwordEdit();
}

QLabel *messageOf(QDialog *d)
{
    if (auto *a = qobject_cast<PasswdAuthDialog *>(d))
        return a->messageLabel();
    return static_cast<PasswdAuthMessagebox *>(d)->messageLabel();
}

// Keys go where a user's keys go: to the focused widget, from which the
// ones it does not use travel up to the dialog.
void act(QDialog *d, Action action)
{
    // With no focused widget, keys go to the dialog itself.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : d;
    switch (action) {
    case Action::ConfirmClick: QTest::mouseClick(confirmOf(d), Qt::LeftButton); break;
    case Action::CancelClick: QTest::mouseClick(cancelOf(d), Qt::LeftButton); break;
    case Action::CloseClick: QTest::mouseClick(closeOf(d), Qt::LeftButton); break;
    case Action::EscapeKey: QTest::keyClick(focus, Qt::Key_Escape); break;
    // O, C and Alt+O are sent straight to the dialog to test its own shortcuts; exitCodes expects
    // Alt+O to do nothing.
    case Action::OKey: QTest::keyClick(d, Qt::Key_O); break;
    case Action::CKey: QTest::keyClick(d, Qt::Key_C); break;
    case Action::ReturnKey: QTest::keyClick(focus, Qt::Key_Return); break;
    case Action::AltOKey: QTest::keyClick(d, Qt::Key_O, Qt::AltModifier); break;
    }
}

// For example, a prompt closed with Cancel gives -1, while one still on screen gives StaysOpen
// whatever result() holds.
int outcome(QDialog *d)
{
    return d->isVisible() ? StaysOpen : d->result();
}

// Searches this process's writable memory. Everything it needs is
// allocated up front: a search must not reuse, and so overwrite, a block
// the code under test has just freed.
class MemoryScanner
{
public:
    // Every buffer is allocated here, 4 MiB for the maps text and a 1 MiB chunk plus the needle's
    // length, so holds() itself allocates nothing.
    explicit MemoryScanner(const QByteArray &needle)
        : m_needle(needle)
        , m_maps(size_t(4) << 20, '\0')
        , m_chunk(ChunkSize + size_t(needle.size()), '\0')
    {
    }

    // Whether the needle occurs anywhere but in the needle itself and the
    // scanner's own buffers.
    bool holds()
    {
        const int mapsFd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        // If either file cannot be opened, the needle counts as found, so the "still in memory"
        // check fails rather than passing without a scan.
        bool found = mapsFd < 0 || mem < 0;
        size_t used = 0;
        ssize_t got = 0;
        // Reads to end of file or until the buffer is full, keeping one byte for the terminator. A
        // maps text longer than that is cut short.
        while (mapsFd >= 0 && used + 1 < m_maps.size()
               && (got = ::read(mapsFd, &m_maps[used], m_maps.size() - used - 1)) > 0)
            used += size_t(got);
        m_maps[used] = '\0';
        // Splits the text in place, one mapping per line, and stops at the first hit.
        for (char *line = m_maps.data(); !found && line && *line;) {
            char *next = strchr(line, '\n');
            if (next)
                *next++ = '\0';
            char *rest = nullptr;
            // A maps line begins "start-end perms". The first strtoull stops at '-', rest + 1
            // skips it, and after the second call rest points at the space before the permissions.
            const quintptr start = strtoull(line, &rest, 16);
            const quintptr end = strtoull(rest + 1, &rest, 16);
            // Huge reservations (sanitizer shadow) hold no heap data.
            if (rest[0] == ' ' && rest[1] == 'r' && rest[2] == 'w' && end > start
                && end - start <= (quintptr(1) << 30))
                found = scan(mem, start, end);
            line = next;
        }
        if (mapsFd >= 0)
            ::close(mapsFd);
        if (mem >= 0)
            ::close(mem);
        return found;
    }

private:
    static constexpr size_t ChunkSize = 1 << 20;

    // A hit at an address inside the needle or either buffer is the scanner's own copy and is not
    // counted.
    bool own(quintptr at) const
    {
        const auto inside = [at](const void *p, size_t n) {
            return at >= quintptr(p) && at < quintptr(p) + quintptr(n);
        };
        return inside(m_needle.constData(), size_t(m_needle.size())) || inside(m_maps.data(), m_maps.size())
            || inside(m_chunk.data(), m_chunk.size());
    }

    // Reads each step n - 1 bytes past ChunkSize, so a needle that straddles two steps is still
    // found whole in the first. With a 24-byte needle, each pread asks for 1 MiB + 23 bytes. Reads
    // that fail or return fewer than n bytes skip that step.
    bool scan(int mem, quintptr start, quintptr end)
    {
        const size_t n = size_t(m_needle.size());
        for (quintptr at = start; at < end; at += ChunkSize) {
            const size_t want = qMin<size_t>(ChunkSize + n - 1, end - at);
            const ssize_t got = pread(mem, m_chunk.data(), want, off_t(at));
            if (got < ssize_t(n))
                continue;
            const char *base = m_chunk.data();
            // After a hit in the scanner's own memory, the search resumes one byte later, so a
            // second copy in the same chunk is still found.
            for (const char *hit = base; size_t(hit - base) + n <= size_t(got); ++hit) {
                hit = static_cast<const char *>(memmem(hit, size_t(got) - size_t(hit - base),
                                                       m_needle.constData(), n));
                if (!hit)
                    break;
                if (!own(at + quintptr(hit - base)))
                    return true;
            }
        }
        return false;
    }

    const QByteArray m_needle;
    std::vector<char> m_maps;
    std::vector<char> m_chunk;
};

} // namespace

// The enums must be registered as metatypes before they can serve as QTest data columns.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(State)

class TestPasswdAuthDialog : public QObject
{
    Q_OBJECT

    void showAndWait(QDialog *d)
    {
        // On failure, QVERIFY in this void helper returns only from the helper, not from the test.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // No window manager gives it the focus under Xvfb.
        d->activateWindow();
        QTRY_VERIFY(d->isActiveWindow());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The boxes belong to the non-root account, so the whole class is skipped under root.
        if (TestEnv::isRoot())
            QSKIP("boxes need the non-root test account");
        // Every test depends on the box library, so its initialisation must return 0.
        QCOMPARE(Box::CEngine::getInstance()->init_box(), 0);
        QVERIFY(QFileInfo(qEnvironmentVariable("SAFEDESK_KISTSM")).isExecutable());
    }

    void init()
    {
        // Clears a leftover file or an empty leftover directory, so each test starts with nothing
        // at WatcherPath.
        QFile::remove(WatcherPath);
        QDir().rmdir(WatcherPath);
    }

    void cleanup()
    {
        // Only the directory form and Box1 are removed here; tests that use other names remove
        // those themselves.
        QDir().rmdir(WatcherPath);
        BoxFixture::remove(Box1);
    }

    void layout()
    {
        QVERIFY(BoxFixture::createEncrypted(Box1, false));
        QVERIFY(BoxFixture::createPlain(QStringLiteral("plainbox")));

        PasswdAuthDialog open(nullptr, Box1, 0, false);
        showAndWait(&open);
        // The sizes are fixed. The message form shrinks from 360x218 to 380x156 when no password
        // is asked, for a plain box or after show_Passwdmessage.
        QCOMPARE(open.size(), QSize(380, 252));
        QCOMPARE(open.titleBar()->titleLabel()->text(), QStringLiteral("Open"));
        QCOMPARE(open.nameEdit()->toolTip(), Box1);
        QVERIFY(!open.nameEdit()->isEnabled());
        QCOMPARE(open.passwordEdit()->maxLength(), 32);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(open.passwordEdit()));
        QCOMPARE(open.confirmButton()->property("isImportant").toBool(), true);
        QCOMPARE(open.cancelButton()->property("useButtonPalette").toBool(), true);
        QCOMPARE(open.confirmButton()->toolTip(), QStringLiteral("Confirm (O)"));
        QCOMPARE(open.cancelButton()->toolTip(), QStringLiteral("Cancel (C)"));
        // A temporary in mode 1 checks only the title.
        QCOMPARE(PasswdAuthDialog(nullptr, Box1, 1, false).windowTitle(), QStringLiteral("Rename"));

        PasswdAuthMessagebox crypt(nullptr, Box1, false);
        showAndWait(&crypt);
        QCOMPARE(crypt.size(), QSize(360, 218));
        QVERIFY(crypt.windowTitle().isEmpty());
        QVERIFY(crypt.passwordEdit()->isVisible());
        QCOMPARE(crypt.passwordEdit()->maxLength(), 32);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(crypt.passwordEdit()));
        QCOMPARE(crypt.questionLabel()->toolTip(), QStringLiteral("Delete the file safe pwbox permanently?"));
        crypt.close();

        PasswdAuthMessagebox plain(nullptr, QStringLiteral("plainbox"), false);
        showAndWait(&plain);
        QCOMPARE(plain.size(), QSize(380, 156));
        QVERIFY(!plain.passwordLabel()->isVisible());
        QVERIFY(!plain.passwordEdit()->isVisible());
        QVERIFY(!plain.messageLabel()->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(plain.confirmButton()));
        plain.close();
        BoxFixture::remove(QStringLiteral("plainbox"));

        // The other caller of the message form: the same shrink on demand.
        PasswdAuthMessagebox asked(nullptr, Box1, false);
        // Called on a form never shown, it returns 0 and switches it to the password-free layout.
        QCOMPARE(asked.show_Passwdmessage(QStringLiteral("Sure?"), 0), 0);
        QCOMPARE(asked.size(), QSize(380, 156));
        QVERIFY(asked.passwordEdit()->isHidden());
        QCOMPARE(asked.questionLabel()->text(), QStringLiteral("Sure?"));
    }

    // Names as the file manager passes them are shown literally, elided to
    // the field with the whole name as tool tip.
    void longAndOddNames()
    {
        // Markup, shell syntax and quotes must appear as typed, which needs the label's format to
        // be PlainText.
        const QString markup = QStringLiteral("<b>x</b> $(id) \"q\" 'q'");
        PasswdAuthMessagebox odd(nullptr, markup, false);
        QCOMPARE(odd.questionLabel()->textFormat(), Qt::PlainText);
        QVERIFY(odd.questionLabel()->toolTip().contains(markup));

        const QString longName = QString(255, QLatin1Char('n'));
        PasswdAuthDialog d(nullptr, longName, 0, false);
        showAndWait(&d);
        QCOMPARE(d.nameEdit()->toolTip(), longName);
        // The field shows a shortened text, while the tool tip keeps all 255 characters.
        QVERIFY(d.nameEdit()->text().size() < longName.size());
    }

    // On a plain box Confirm needs no password, so every way out shows.
    void exitCodes_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("expected");

        // Confirming gives 2 on both forms. Leaving gives -1 on the prompt but 0 on the deletion
        // confirmation.
        QTest::newRow("prompt: Confirm") << Kind::Auth << Action::ConfirmClick << 2;
        QTest::newRow("prompt: Return") << Kind::Auth << Action::ReturnKey << 2;
        QTest::newRow("prompt: O") << Kind::Auth << Action::OKey << 2;
        QTest::newRow("prompt: Cancel") << Kind::Auth << Action::CancelClick << -1;
        QTest::newRow("prompt: close") << Kind::Auth << Action::CloseClick << -1;
        QTest::newRow("prompt: Escape") << Kind::Auth << Action::EscapeKey << -1;
        QTest::newRow("prompt: C") << Kind::Auth << Action::CKey << -1;
        QTest::newRow("prompt: Alt+O") << Kind::Auth << Action::AltOKey << StaysOpen;
        QTest::newRow("delete: Confirm") << Kind::Messagebox << Action::ConfirmClick << 2;
        QTest::newRow("delete: O") << Kind::Messagebox << Action::OKey << 2;
        QTest::newRow("delete: Cancel") << Kind::Messagebox << Action::CancelClick << 0;
        QTest::newRow("delete: close") << Kind::Messagebox << Action::CloseClick << 0;
        QTest::newRow("delete: Escape") << Kind::Messagebox << Action::EscapeKey << 0;
        QTest::newRow("delete: C") << Kind::Messagebox << Action::CKey << 0;
        QTest::newRow("delete: Alt+O") << Kind::Messagebox << Action::AltOKey << StaysOpen;
    }

    void exitCodes()
    {
        QFETCH(Kind, kind);
        QFETCH(Action, action);
        QFETCH(int, expected);

        QVERIFY(BoxFixture::createPlain(Box1));
        QScopedPointer<QDialog> d(makeDialog(kind, Box1, false));
        showAndWait(d.data());
        act(d.data(), action);
        QCOMPARE(outcome(d.data()), expected);
        // Even a confirmed dialog leaves a plain box plain and tells no window.
        QCOMPARE(BoxState::of(Box1), QStringLiteral("plain"));
        QVERIFY(!BoxState::notifiedByThisProcess());
    }

    // Confirm on an encrypted box, step by step: which text, which result,
    // whether the box was locked on the way and the manager windows told.
    void confirm_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("kistsm");
        QTest::addColumn<bool>("watcherBlocked");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("notified");

        const QString right = BoxFixture::password();
        const QString none;
        const QString locked = QStringLiteral("locked");
        const QString unlocked = QStringLiteral("unlocked");
        const QString empty = QStringLiteral("Password can not be empty");

        // The prompt locks first, then looks at the password.
        QTest::newRow("prompt: locked, empty") << Kind::Auth << State::Locked << false << false << none
                                               << StaysOpen << empty << locked << false;
        QTest::newRow("prompt: unlocked, empty") << Kind::Auth << State::Unlocked << false << false << none
                                                 << StaysOpen << empty << locked << true;
        QTest::newRow("prompt: unlocked, wrong") << Kind::Auth << State::Unlocked << false << false << Wrong
                                                 << StaysOpen << QStringLiteral("Password is error") << locked
                                                 << true;
        QTest::newRow("prompt: locked, right") << Kind::Auth << State::Locked << false << false << right << 2
                                               << none << locked << false;
        QTest::newRow("prompt: unlocked, right") << Kind::Auth << State::Unlocked << false << false << right
                                                 << 2 << none << locked << true;
        QTest::newRow("prompt: kistsm, unlocked, wrong") << Kind::Auth << State::Unlocked << true << false << Wrong
                                                         << StaysOpen << QStringLiteral("Password is error")
                                                         << locked << true;
        QTest::newRow("prompt: kistsm, locked, right") << Kind::Auth << State::Locked << true << false << right
                                                       << 2 << none << locked << false;
        // Telling the windows is a courtesy here; the prompt still works.
        QTest::newRow("prompt: unlocked, right, no watcher") << Kind::Auth << State::Unlocked << false << true
                                                             << right << 2 << none << locked << false;

        // The deletion confirmation looks at the password before locking,
        // and must be able to tell the windows.
        QTest::newRow("delete: unlocked, empty") << Kind::Messagebox << State::Unlocked << false << false << none
                                                 << StaysOpen << empty << unlocked << false;
        QTest::newRow("delete: unlocked, wrong") << Kind::Messagebox << State::Unlocked << false << false << Wrong
                                                 << StaysOpen << QStringLiteral("Wrong password") << locked
                                                 << true;
        QTest::newRow("delete: locked, right") << Kind::Messagebox << State::Locked << false << false << right
                                               << 2 << none << locked << true;
        QTest::newRow("delete: kistsm, unlocked, wrong") << Kind::Messagebox << State::Unlocked << true << false
                                                         << Wrong << StaysOpen << QStringLiteral("Wrong password")
                                                         << locked << true;
        QTest::newRow("delete: kistsm, unlocked, right") << Kind::Messagebox << State::Unlocked << true << false
                                                         << right << 2 << none << locked << true;
        // Unlike the prompt, the deletion confirmation ends with -1 when it cannot tell the
        // windows, even with the right password.
        QTest::newRow("delete: right, no watcher") << Kind::Messagebox << State::Locked << false << true << right
                                                   << -1 << none << locked << false;
    }

    void confirm()
    {
        QFETCH(Kind, kind);
        QFETCH(State, state);
        QFETCH(bool, kistsm);
        QFETCH(bool, watcherBlocked);
        QFETCH(QString, password);
        QFETCH(int, expected);
        QFETCH(QString, message);
        QFETCH(QString, after);
        QFETCH(bool, notified);

        QVERIFY(makeBox(Box1, state));
        // A directory at WatcherPath is what watcherBlocked sets up; these rows expect that
        // nothing is notified.
        if (watcherBlocked)
            QVERIFY(QDir().mkdir(WatcherPath));
        QScopedPointer<QDialog> d(makeDialog(kind, Box1, kistsm));
        showAndWait(d.data());
        // An empty password types nothing, so Confirm meets an empty field.
        QTest::keyClicks(fieldOf(d.data()), password);
        act(d.data(), Action::ConfirmClick);

        QCOMPARE(outcome(d.data()), expected);
        QLabel *label = messageOf(d.data());
        QCOMPARE(label->toolTip(), message);
        QCOMPARE(label->text(), message);
        QCOMPARE(BoxState::of(Box1), after);
        QCOMPARE(BoxState::notifiedByThisProcess(), notified);
        // On success the field keeps its text, so the caller can still read the password once the
        // dialog has closed.
        if (expected == 2)
            QCOMPARE(fieldOf(d.data())->text(), password);

        if (expected == StaysOpen) {
            // Editing the password takes the complaint away.
            QTest::keyClick(fieldOf(d.data()), Qt::Key_X);
            QVERIFY(label->text().isEmpty());
            QVERIFY(label->toolTip().isEmpty());
        }
    }

    // The typed password does not outlive the dialog in memory, although it
    // stays readable until then for the operation that opened it.
    void passwordWipedWhenDestroyed()
    {
        // Typed key by key and searched for as the field stores it
        // (UTF-16), so the test itself never holds the whole text.
        static const char typed[] = "Wq7hkLp2ZxR9";
        QByteArray needle;
        // Grown in place: an outgrown copy would be a second, unexcluded hit.
        needle.reserve(2 * int(sizeof typed));
        // Each ASCII character followed by a zero byte is its UTF-16LE form: the 12 characters
        // give a 24-byte needle, inside the 26 bytes reserved.
        for (const char c : QByteArray(typed))
            needle.append(c).append('\0');

        // Allocated on the heap, so the moment of destruction is chosen by the test.
        auto *d = new PasswdAuthDialog(nullptr, Box1, 0, false);
        showAndWait(d);
        for (const char c : QByteArray(typed))
            QTest::keyClick(d->passwordEdit(), c);
        // All 12 characters reached the field, and the dialog still hands them out after the keys.
        QCOMPARE(d->get_strPasswd().size(), int(sizeof typed) - 1);
        // Cancel closes the dialog but does not destroy it, so the password must still be in
        // memory.
        act(d, Action::CancelClick);
        QCOMPARE(d->result(), -1);
        // Built before the first scan, so both scans use the same buffers, which own() excludes.
        MemoryScanner scanner(needle);
        // A first scan that finds the live password shows the search works; without it, a miss
        // after delete would prove nothing.
        QVERIFY2(scanner.holds(), "the scan must see the live password");
        delete d;
        QVERIFY2(!scanner.holds(), "the password is still in memory");
    }

    // A box that cannot be read: the prompt gives up on Confirm; the
    // deletion confirmation says so and offers only a way out.
    void unreadableBox()
    {
        const QString missing = QStringLiteral("nosuchbox");
        // No box of this name exists.
        PasswdAuthDialog prompt(nullptr, missing, 0, false);
        showAndWait(&prompt);
        act(&prompt, Action::ConfirmClick);
        QCOMPARE(outcome(&prompt), -1);

        PasswdAuthMessagebox box(nullptr, missing, false);
        showAndWait(&box);
        QVERIFY(box.questionLabel()->toolTip().contains(missing));
        QVERIFY(!box.questionLabel()->toolTip().contains(QStringLiteral("Delete")));
        // The confirm button is hidden, so O below leaves the dialog open and only Escape closes
        // it, with 0.
        QVERIFY(!box.confirmButton()->isVisible());
        QVERIFY(box.cancelButton()->isVisible());
        act(&box, Action::OKey);
        QCOMPARE(outcome(&box), StaysOpen);
        act(&box, Action::EscapeKey);
        QCOMPARE(outcome(&box), 0);
        QVERIFY(!BoxState::notifiedByThisProcess());
    }
};

// QTEST_MAIN supplies main, which runs every slot in order with the test application.
QTEST_MAIN(TestPasswdAuthDialog)
#include "tst_passwdauthdialog.moc"
