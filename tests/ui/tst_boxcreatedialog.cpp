// SPDX-License-Identifier: GPL-3.0-or-later
// The create-box dialog against the box administration library on real
// files, in a fresh HOME per test function; the kistsm back end runs the
// real tool behind a recording script that can also make calls fail.
#include "BoxCreateDialog.h"
#include "CreateFault.h"
#include "EyeClickLabel.h"
#include "FakeTool.h"
#include "LogCapture.h"
#include "PasswordStrengthMeter.h"
#include "PswLineEdit.h"
#include "ScratchHome.h"
#include "TestEnv.h"
#include "TextTyper.h"

#include <kistadm.h>
#include <odk/KSwitchButton>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each value other than None names one creation call to fail. injectFault applies it both in this
// process and in the kistsm script, so a data row only has to pick the back end.
enum class Fault { None, PlainFails, BoxFails, KeyFails };

// Meets every password rule the dialog checks, so a row using it is refused only by a later step.
const QString Pass = QStringLiteral("Secret_12");

QStringList boxNames()
{
    box_info_list *head = nullptr;
    // A listing failure gives a one-name sentinel list. A later comparison with a real listing
    // then fails instead of matching two empty lists.
    if (box_get_list(BOX_LIST_ALL, &head) != 0)
        return {QStringLiteral("<list failed>")};
    QStringList names;
    for (box_info_list *it = head; it; it = it->next)
        names << QString::fromUtf8(it->info.name);
    // Freed only after every name has been copied into a QString.
    box_info_list_destroy(head);
    return names;
}

int encryptedFlag(const QString &name)
{
    // Returns -1 when the library has no info for the name, else 1 or 0 from the encrypted bit of
    // flags[0]. refusedNamesAreNeverCreated relies on the -1 to mean no such box.
    box_info info {};
    if (box_get_info(name.toUtf8().constData(), &info) != 0)
        return -1;
    return (info.flags[0] & BOX_FLAG_ENCRYPTED) ? 1 : 0;
}

bool keyVerifies(const QString &key)
{
    const QByteArray k = key.toLocal8Bit();
    // An empty key is rejected without asking the library, so a dialog that holds no key never
    // counts as verified.
    return !key.isEmpty() && box_verify_global_key(k.constData(), key.size());
}

QString makeGlobalKey()
{
    // The buffer is zero-filled, len carries its capacity in, and an empty QString stands for
    // failure. In this executable the call goes through CreateFault's wrapper, which is why
    // refusals makes its key before injectFault.
    char buf[128] = {};
    int len = sizeof buf;
    return box_create_global_key(buf, &len) == 0 ? QString::fromLatin1(buf) : QString();
}

} // namespace

// Lets addColumn<Fault> and QFETCH carry the enum in data rows.
Q_DECLARE_METATYPE(Fault)

class TestBoxCreateDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_toolDir;
    // Created in initTestCase and deleted in cleanupTestCase. injectFault rewrites its script for
    // each test.
    FakeTool *m_tool = nullptr;
    // A fresh HOME for each test function, replaced in init and dropped in cleanup.
    QScopedPointer<ScratchHome> m_home;
    // Replaced by each open(). The helpers below look up widgets in whichever dialog is current.
    QScopedPointer<BoxCreateDialog> m_dialog;

    // Each lookup is by object name in the current m_dialog, so it is only valid after open().
    QLineEdit *nameEdit() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit")); }
    PswLineEdit *passwordEdit() const { return m_dialog->findChild<PswLineEdit *>(QStringLiteral("passwordEdit")); }
    PswLineEdit *confirmEdit() const { return m_dialog->findChild<PswLineEdit *>(QStringLiteral("confirmEdit")); }
    odk::KSwitchButton *encryptSwitch() const { return m_dialog->findChild<odk::KSwitchButton *>(QStringLiteral("encryptSwitch")); }
    QPushButton *okBtn() const { return m_dialog->findChild<QPushButton *>(QStringLiteral("okBtn")); }
    PasswordStrengthMeter *meter() const { return m_dialog->findChild<PasswordStrengthMeter *>(QStringLiteral("meter")); }

    void open(bool kistsm)
    {
        // kistsm picks the back end: the tool named by SAFEDESK_KISTSM when true, the in-process
        // library when false. The tests check this through m_tool->ran().
        m_dialog.reset(new BoxCreateDialog(nullptr, kistsm));
        m_dialog->show();
        // Waits until the window is exposed, so later mouse clicks land on a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.data()));
    }

    void fill(const QString &name, const QString &password, const QString &confirm)
    {
        // Filled in this order: name, then password, then confirmation.
        TextTyper::type(nameEdit(), name);
        TextTyper::type(passwordEdit(), password);
        TextTyper::type(confirmEdit(), confirm);
    }

    void confirm() { QTest::mouseClick(okBtn(), Qt::LeftButton); }

    // The tool behind the kistsm back end: the real one, except for the
    // call `fault` makes fail with the "I/O error" status.
    bool scriptTool(Fault fault)
    {
        // Stays empty for Fault::None, which leaves a script that only runs the real tool.
        QByteArray failing;
        switch (fault) {
        // Plain and encrypted creation share --create-box. They are told apart by argument count:
        // 2 for the plain row and 4 for the encrypted one.
        case Fault::PlainFails: failing = "[ \"$1\" = --create-box ] && [ $# = 2 ] && exit 16\n"; break;
        case Fault::BoxFails: failing = "[ \"$1\" = --create-box ] && [ $# = 4 ] && exit 16\n"; break;
        case Fault::KeyFails: failing = "[ \"$1\" = --create-globalkey ] && exit 16\n"; break;
        case Fault::None: break;
        }
        // The failing line runs first, and its && chain falls through when the test does not
        // match. exec then hands the real tool all arguments through "$@" and passes its exit
        // status back unchanged.
        return m_tool->script(failing + "exec '" + QByteArray(SAFEDESK_REAL_KISTSM) + "' \"$@\"");
    }

    void injectFault(Fault fault)
    {
        // Clears earlier in-process faults first, so at most one call is failing at a time.
        CreateFault::passAll();
        switch (fault) {
        case Fault::PlainFails: CreateFault::failWith(CreateFault::eCreatePlain, BOX_ERR_IO); break;
        case Fault::BoxFails: CreateFault::failWith(CreateFault::eCreateEncrypted, BOX_ERR_IO); break;
        case Fault::KeyFails: CreateFault::failWith(CreateFault::eCreateGlobalKey, BOX_ERR_IO); break;
        case Fault::None: break;
        }
        // The script is rewritten even for Fault::None, so no failure set up by an earlier test
        // survives.
        QVERIFY(scriptTool(fault));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (TestEnv::isRoot())
            QSKIP("boxes need the non-root test account");
        QVERIFY(m_toolDir.isValid());
        const QString path = m_toolDir.filePath(QStringLiteral("kistsm"));
        // Set before any dialog exists, so the kistsm back end always runs the scripted tool in
        // m_toolDir.
        qputenv("SAFEDESK_KISTSM", QFile::encodeName(path));
        m_tool = new FakeTool(path);
    }

    void cleanupTestCase() { delete m_tool; }

    void init()
    {
        m_home.reset(new ScratchHome);
        QVERIFY(m_home->isValid());
        // Every test starts with no in-process fault and a script that only passes calls through.
        injectFault(Fault::None);
    }

    void cleanup()
    {
        // The dialog is destroyed before its scratch HOME is removed. Faults are cleared in
        // between, so the next test starts with the calls passing through.
        m_dialog.reset();
        CreateFault::passAll();
        m_home.reset();
    }

    void firstEncryptedBoxMakesTheKey_data()
    {
        QTest::addColumn<bool>("kistsm");
        QTest::newRow("library") << false;
        QTest::newRow("kistsm") << true;
    }

    void firstEncryptedBoxMakesTheKey()
    {
        QFETCH(bool, kistsm);
        // Precondition: the fresh HOME has no global key, so the first confirm below has to make
        // one.
        QVERIFY(!box_global_key_is_exist());
        const LogCapture log;

        open(kistsm);
        fill(QStringLiteral("first"), Pass, Pass);
        confirm();
        // eCreatedWithGlobalKey is expected only while the key is being made. The second box in
        // this test expects eCreated and an empty get_PswTxt.
        QCOMPARE(m_dialog->result(), int(BoxCreateDialog::eCreatedWithGlobalKey));
        QVERIFY(!m_dialog->isVisible());
        QVERIFY2(keyVerifies(m_dialog->get_PswTxt()), "the key the dialog holds is the user's");
        QCOMPARE(encryptedFlag(QStringLiteral("first")), 1);
        QVERIFY(box_crypto_verify_passphrase("first", Pass.toLatin1().constData(), Pass.size()));
        QCOMPARE(m_tool->ran(), kistsm);
        // Only the in-process wrapper of box_crypto_create records the cursor. With the kistsm
        // back end the creation runs in the tool, so the check is skipped.
        if (!kistsm)
            QCOMPARE(CreateFault::cursorAtEncryptedCreate(), int(Qt::WaitCursor));
        QVERIFY2(!QGuiApplication::overrideCursor(), "the busy cursor ends with the call");
        QVERIFY2(log.contains(QStringLiteral("first")), "the log names the box");
        // Both secrets are checked against everything logged during the test, including the key
        // the dialog returned.
        QVERIFY2(!log.contains(Pass), "the passphrase is never logged");
        QVERIFY2(!log.contains(m_dialog->get_PswTxt()), "the global key is never logged");

        // Same HOME, so the global key from the first box now exists.
        open(kistsm);
        fill(QStringLiteral("second"), Pass, Pass);
        confirm();
        QCOMPARE(m_dialog->result(), int(BoxCreateDialog::eCreated));
        QVERIFY(m_dialog->get_PswTxt().isEmpty());
        QCOMPARE(encryptedFlag(QStringLiteral("second")), 1);
    }

    void plainBoxWhateverThePasswordFieldsHold_data()
    {
        QTest::addColumn<bool>("kistsm");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("library, short password") << false << "abc" << "";
        QTest::newRow("library, characters not allowed") << false << "bad pass" << "bad pass";
        QTest::newRow("kistsm, different confirmation") << true << Pass << "other_123";
    }

    void plainBoxWhateverThePasswordFieldsHold()
    {
        QFETCH(bool, kistsm);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);

        open(kistsm);
        fill(QStringLiteral("plain"), password, confirmation);
        // Encryption starts switched on, so one click turns it off and hides the password fields.
        QTest::mouseClick(encryptSwitch(), Qt::LeftButton);
        QVERIFY(!encryptSwitch()->isChecked());
        QVERIFY(!passwordEdit()->isVisible());
        QVERIFY2(okBtn()->isEnabled(), "hidden fields cannot block a plain box");
        confirm();
        QCOMPARE(m_dialog->result(), int(BoxCreateDialog::eCreated));
        QCOMPARE(encryptedFlag(QStringLiteral("plain")), 0);
        // A plain box must not create the global key as a side effect.
        QVERIFY(!box_global_key_is_exist());
        QCOMPARE(m_tool->ran(), kistsm);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("kistsm");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("keyBefore");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");

        // In the order the dialog checks: each row passes every check above it.
        QTest::newRow("empty name before anything else")
            << false << true << "" << "" << "" << false << Fault::None << "Box name cannot be empty";
        // Relies on the box "taken" that refusals creates before each row.
        QTest::newRow("existing name before any password check")
            << false << true << "taken" << "" << "" << false << Fault::None << "Box name has been exit";
        QTest::newRow("empty password")
            << false << true << "box" << "" << "x" << false << Fault::None << "Password cannot be empty";
        QTest::newRow("five characters")
            << false << true << "box" << "ab1_c" << "" << false << Fault::None
            << "Password length can not be less than 6";
        QTest::newRow("empty confirmation")
            << false << true << "box" << Pass << "" << false << Fault::None
            << "Confirm password cannot be empty";
        QTest::newRow("different confirmation")
            << false << true << "box" << Pass << "Secret_13" << false << Fault::None
            << "Password is not same as verify password";
        QTest::newRow("library refuses the global key")
            << false << true << "box" << Pass << Pass << false << Fault::KeyFails << "Create globalKey failed";
        // keyBefore is true here, so no key creation is needed and only the box creation fails.
        // The key must still exist afterwards.
        QTest::newRow("library refuses the encrypted box")
            << false << true << "box" << Pass << Pass << true << Fault::BoxFails << "Create box is failed";
        // A plain row leaves the password fields empty, since they are hidden once encryption is
        // off.
        QTest::newRow("library refuses the plain box")
            << false << false << "box" << "" << "" << false << Fault::PlainFails << "Create box is failed";
        QTest::newRow("kistsm refuses the global key")
            << true << true << "box" << Pass << Pass << false << Fault::KeyFails << "Create globalKey failed";
        QTest::newRow("kistsm refuses the encrypted box")
            << true << true << "box" << Pass << Pass << true << Fault::BoxFails << "Create box is failed";
        QTest::newRow("kistsm refuses the plain box")
            << true << false << "box" << "" << "" << false << Fault::PlainFails << "Create box is failed";
    }

    void refusals()
    {
        QFETCH(bool, kistsm);
        QFETCH(bool, encrypt);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, keyBefore);
        QFETCH(Fault, fault);
        QFETCH(QString, message);

        // Made through CreateFault's wrapper before injectFault runs. A PlainFails row would
        // otherwise refuse this setup box.
        QVERIFY(box_create("taken") == 0);
        if (keyBefore)
            QVERIFY(!makeGlobalKey().isEmpty());
        // Taken after the setup boxes and key exist, so any box the dialog creates or removes
        // shows up in the comparison below.
        const QStringList boxesBefore = boxNames();
        injectFault(fault);

        open(kistsm);
        fill(name, password, confirmation);
        if (!encrypt)
            QTest::mouseClick(encryptSwitch(), Qt::LeftButton);
        // Confirm stays enabled for every row here. The refusal appears as a message, not as a
        // disabled button.
        QVERIFY(okBtn()->isEnabled());
        confirm();

        // The message must match in both the text and the tooltip, with the meter switched from
        // its strength display to its message page.
        QCOMPARE(meter()->messageText(), message);
        QCOMPARE(meter()->messageLabel()->toolTip(), message);
        QVERIFY(meter()->currentWidget() == meter()->messagePage());
        QVERIFY(m_dialog->isVisible());
        // Result 0 with the dialog still open: a refusal never closes it, whether it comes from a
        // check or from a failing back end.
        QCOMPARE(m_dialog->result(), 0);
        QCOMPARE(nameEdit()->text(), name);
        // In a plain row the hidden fields are expected empty.
        QCOMPARE(passwordEdit()->text(), encrypt ? password : QString());
        QCOMPARE(confirmEdit()->text(), encrypt ? confirmation : QString());
        QCOMPARE(boxNames(), boxesBefore);
        // The key's existence is unchanged: a refused key creation leaves none, and a refused box
        // leaves a key made beforehand in place.
        QCOMPARE(box_global_key_is_exist(), keyBefore);
        QVERIFY(m_dialog->get_PswTxt().isEmpty());
    }

    // The key is shown nowhere but in the key-file offer: a key made by an
    // attempt whose box then failed is still offered when a retry succeeds.
    void keyOfAFailedAttemptIsStillOffered()
    {
        open(false);
        fill(QStringLiteral("box"), Pass, Pass);
        // Set after fill and before confirm, so only box creation fails. Key creation still passes
        // through, as the next checks show.
        CreateFault::failWith(CreateFault::eCreateEncrypted, BOX_ERR_IO);
        confirm();
        QCOMPARE(meter()->messageText(), QStringLiteral("Create box is failed"));
        QVERIFY(box_global_key_is_exist());

        CreateFault::passAll();
        // Same dialog and fields as the failed attempt. The key already exists by now, yet the
        // result still reports it as made with this dialog.
        confirm();
        QCOMPARE(m_dialog->result(), int(BoxCreateDialog::eCreatedWithGlobalKey));
        QVERIFY(keyVerifies(m_dialog->get_PswTxt()));
        QCOMPARE(encryptedFlag(QStringLiteral("box")), 1);
    }

    void encryptionSwitchAndEye()
    {
        open(false);
        // 328 px high with both password fields, 248 with encryption off, and 292 with the
        // password in clear. The pair of fields takes 328 - 248 = 80 px, and the confirmation
        // alone takes 328 - 292 = 36 px.
        QCOMPARE(m_dialog->size(), QSize(388, 328));
        // The confirmation is filled with a different value, and switching encryption off and on
        // must discard both fields.
        fill(QStringLiteral("box"), Pass, QStringLiteral("Secret_1"));

        QTest::mouseClick(encryptSwitch(), Qt::LeftButton);
        QCOMPARE(m_dialog->size(), QSize(388, 248));
        QVERIFY(!passwordEdit()->isVisible());
        QVERIFY(!confirmEdit()->isVisible());

        QTest::mouseClick(encryptSwitch(), Qt::LeftButton);
        QCOMPARE(m_dialog->size(), QSize(388, 328));
        QVERIFY(passwordEdit()->isVisible());
        QVERIFY(confirmEdit()->isVisible());
        QCOMPARE(passwordEdit()->text(), QString());
        QCOMPARE(confirmEdit()->text(), QString());

        // Shown in clear, the password needs no confirmation.
        TextTyper::type(passwordEdit(), Pass);
        QTest::mouseClick(passwordEdit()->eyeLabel(), Qt::LeftButton);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(m_dialog->size(), QSize(388, 292));
        QVERIFY(!confirmEdit()->isVisible());

        // Switching off and on again masks it and asks for the confirmation.
        QTest::mouseClick(encryptSwitch(), Qt::LeftButton);
        // Turning encryption off and on again resets the eye to masked, so the confirmation comes
        // back.
        QTest::mouseClick(encryptSwitch(), Qt::LeftButton);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(confirmEdit()->isVisible());
        QCOMPARE(m_dialog->size(), QSize(388, 328));
        // Only the password is typed, so the empty confirmation is refused.
        TextTyper::type(passwordEdit(), Pass);
        confirm();
        QCOMPARE(meter()->messageText(), QStringLiteral("Confirm password cannot be empty"));

        // Showing the password in clear hides the confirmation. The same fields are then accepted.
        QTest::mouseClick(passwordEdit()->eyeLabel(), Qt::LeftButton);
        confirm();
        QCOMPARE(m_dialog->result(), int(BoxCreateDialog::eCreatedWithGlobalKey));
        QCOMPARE(encryptedFlag(QStringLiteral("box")), 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("inNameField");
        QTest::addColumn<int>("outcome"); // 1 confirmed, 0 cancelled, -1 nothing

        QTest::newRow("O confirms") << int(Qt::Key_O) << 0 << false << 1;
        QTest::newRow("Return confirms") << int(Qt::Key_Return) << 0 << false << 1;
        // Keypad Enter arrives with KeypadModifier set and must confirm like Return.
        QTest::newRow("Enter confirms") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
        QTest::newRow("Return in the name field confirms") << int(Qt::Key_Return) << 0 << true << 1;
        QTest::newRow("C cancels") << int(Qt::Key_C) << 0 << false << 0;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << false << 0;
        // With Alt held, neither the O nor the Escape shortcut acts.
        QTest::newRow("Alt+O does nothing") << int(Qt::Key_O) << int(Qt::AltModifier) << false << -1;
        QTest::newRow("Alt+Escape does nothing") << int(Qt::Key_Escape) << int(Qt::AltModifier) << false << -1;
        QTest::newRow("X does nothing") << int(Qt::Key_X) << 0 << false << -1;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, inNameField);
        QFETCH(int, outcome);

        open(false);
        // With an empty name, Confirm shows its first refusal.
        QWidget *target = inNameField ? static_cast<QWidget *>(nameEdit()) : m_dialog.data();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // Confirm is detected by its first refusal, because an empty name can never be accepted.
        // For the same reason the result stays 0 in every row.
        const bool confirmed = meter()->messageText() == QLatin1String("Box name cannot be empty");
        QCOMPARE(confirmed, outcome == 1);
        // Only a cancel hides the dialog. A confirm or an ignored key leaves it open.
        QCOMPARE(m_dialog->isVisible(), outcome != 0);
        QCOMPARE(m_dialog->result(), 0);
        // After Return in the name field, the focus is on the dialog itself and no longer in the
        // field.
        if (inNameField)
            QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(m_dialog.data()));
    }

    void mousePressTakesTheFocus()
    {
        open(false);
        passwordEdit()->setFocus();
        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(passwordEdit()));
        // A press on an empty spot of the dialog, (5, 200), must take the focus away from the
        // password field.
        QTest::mousePress(m_dialog.data(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 200));
        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(m_dialog.data()));
        // Completes the click so that no button press is left pending.
        QTest::mouseRelease(m_dialog.data(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 200));
    }

    void refusedNamesAreNeverCreated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << "my box";
        QTest::newRow("dot") << "my.box";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("command substitution") << "$(id)";
        // One character longer than the test's other long names.
        QTest::newRow("21 characters") << QString(21, QLatin1Char('n'));
        QTest::newRow("U+9FA6") << QString(QChar(0x9FA6));
    }

    void refusedNamesAreNeverCreated()
    {
        QFETCH(QString, name);
        open(false);
        fill(name, Pass, Pass);
        // Either guard will do: a disabled Confirm, or a field that left out characters as they
        // were typed.
        QVERIFY2(!okBtn()->isEnabled() || nameEdit()->text() != name,
                 "Confirm must be disabled or the field must refuse the name");
        confirm();
        // Both the button and Return are tried, so neither path may create the box.
        QTest::keyClick(m_dialog.data(), Qt::Key_Return);
        // -1 means the library knows no box by that name.
        QVERIFY(encryptedFlag(name) < 0);
        QVERIFY(!boxNames().contains(name));
        // When Confirm is disabled, the meter must say why.
        if (!okBtn()->isEnabled())
            QCOMPARE(meter()->messageText(), QStringLiteral("Invaild name"));
    }
};

QTEST_MAIN(TestBoxCreateDialog)
#include "tst_boxcreatedialog.moc"
