// SPDX-License-Identifier: GPL-3.0-or-later
// The name and password rules, and the message/strength area the dialogs
// show them in.
#include "BoxFontWatcher.h"
#include "PasswordRules.h"
#include "PasswordStrengthMeter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Checks the password and name rules as plain functions, then the PasswordStrengthMeter widget
// that shows their results. Data rows feed each rule function its expected outcome. The widget
// tests build meters, drive them through the check and evaluate calls with a QPushButton in the
// confirm button's place, and compare the page shown, message and level texts, tooltips and bar
// stylesheets. The two enum registrations let EStrength and ECheck values travel in QTest data
// columns.
Q_DECLARE_METATYPE(PasswordRules::EStrength)
Q_DECLARE_METATYPE(PasswordRules::ECheck)

namespace {
// Bar stylesheets are compared as exact strings, so any change in spelling or spacing on the meter
// side breaks liveEvaluation even if the colour looks the same.
const QString Red = QStringLiteral("background-color:#F3222D;");
const QString Orange = QStringLiteral("background-color:#F68C27;");
const QString Blue = QStringLiteral("background-color:#3790FA;");
// Any bar that the current strength does not light carries this style.
const QString Plain = QStringLiteral("background-color:palette(Base);");

// The entries follow the order of the ECheck failures: empty password, short password, empty
// confirmation, mismatch. submissionOrder expects the meter to show the entry that matches the
// returned check.
PasswordRules::SCheckTexts createTexts()
{
    return {QStringLiteral("Password cannot be empty"),
            QStringLiteral("Password length can not be less than 6"),
            QStringLiteral("Confirm password cannot be empty"),
            QStringLiteral("Password is not same as verify password")};
}
} // namespace

// Each slot with a _data partner runs once per row added there, and QFETCH pulls that row's
// columns by name and type.
class TestPasswordRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passwordStrength_data();
    void passwordStrength();
    void names_data();
    void names();
    void fieldLimits();
    void submissionOrder_data();
    void submissionOrder();
    void liveEvaluation_data();
    void liveEvaluation();
    void liveNameChecks_data();
    void liveNameChecks();
    void elidedMessagesFollowFontSize();
    void messageOnlyArea();
};

// The rows set the rules. The allowed characters are ASCII letters, digits and the twelve signs
// ~!@#$%^&*?_-. Classes are letters, digits and signs. Strength is None below six characters or
// when a character is not allowed, Low with one class, Medium with two classes or with three below
// eight characters, and High with three classes from eight characters on.
void TestPasswordRules::passwordStrength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("classes");
    QTest::addColumn<PasswordRules::EStrength>("strength");

    using R = PasswordRules;
    QTest::newRow("six lower-case letters") << "abcdef" << true << 1 << R::eStrengthLow;
    QTest::newRow("six digits") << "123456" << true << 1 << R::eStrengthLow;
    QTest::newRow("six signs") << "~!@#$%" << true << 1 << R::eStrengthLow;
    QTest::newRow("letters and digits, 6") << "abc123" << true << 2 << R::eStrengthMedium;
    QTest::newRow("digits and signs, 9") << "12345678-" << true << 2 << R::eStrengthMedium;
    QTest::newRow("three classes, 6") << "ab12#c" << true << 3 << R::eStrengthMedium;
    // This row and the next bracket the High boundary: seven characters with three classes stay
    // Medium, and eight become High.
    QTest::newRow("three classes, 7") << "ab12#cd" << true << 3 << R::eStrengthMedium;
    QTest::newRow("three classes, 8") << "ab12#cde" << true << 3 << R::eStrengthHigh;
    // 29 x's plus "1_Y" make 32 characters. Upper and lower case form one class, so x, 1 and _
    // give the three.
    QTest::newRow("three classes, 32") << QString(29, 'x') + "1_Y" << true << 3 << R::eStrengthHigh;
    // All five characters are allowed and cover three classes, but five is under the six-character
    // minimum, so there is no strength.
    QTest::newRow("five characters") << "ab1#c" << true << 3 << R::eStrengthNone;
    QTest::newRow("empty") << "" << false << 0 << R::eStrengthNone;
    // Each sign of the accepted set appears here once, so a failing row means the set itself
    // changed.
    QTest::newRow("all twelve signs") << "~!@#$%^&*?_-" << true << 1 << R::eStrengthLow;
    QTest::newRow("hyphen only") << "------" << true << 1 << R::eStrengthLow;
    // The space makes the password disallowed, yet letters and digits still count as two classes:
    // counting and the allowed check run separately.
    QTest::newRow("space") << "abc def1" << false << 2 << R::eStrengthNone;
    // Only ASCII letters count as letters. The six Cyrillic ones add no class and are not allowed,
    // which leaves the digits as the one class.
    QTest::newRow("Cyrillic letters") << QString::fromUtf8("пароль12") << false << 1
                                      << R::eStrengthNone;
    QTest::newRow("accented letter") << QString::fromUtf8("passwörd1") << false << 2
                                     << R::eStrengthNone;
    // The plus sign is outside the twelve, so it is refused and adds no class.
    QTest::newRow("sign outside the set") << "abc+1234" << false << 2 << R::eStrengthNone;
    QTest::newRow("trailing newline") << "abcdef1\n" << false << 2 << R::eStrengthNone;
}

void TestPasswordRules::passwordStrength()
{
    QFETCH(QString, password);
    QFETCH(bool, allowed);
    QFETCH(int, classes);
    QFETCH(PasswordRules::EStrength, strength);

    QCOMPARE(PasswordRules::is_passwordAllowed(password), allowed);
    QCOMPARE(PasswordRules::get_classCount(password), classes);
    QCOMPARE(PasswordRules::get_strength(password), strength);
    // Acceptable means allowed or empty. The live checks tolerate an empty field and leave
    // emptiness to the submission check.
    QCOMPARE(PasswordRules::is_passwordAcceptable(password), allowed || password.isEmpty());
}

// Valid names use ASCII letters, digits, underscore and the ideographs U+4E00 through U+9FA5
// inclusive. The rows at U+9FA6 and U+3400 pin both ends of that range from outside.
void TestPasswordRules::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("letters, digits, underscore") << "My_Box_2" << true;
    QTest::newRow("ideographs only") << QString::fromUtf8("保护箱") << true;
    QTest::newRow("first ideograph U+4E00") << QString(QChar(0x4E00)) << true;
    QTest::newRow("last ideograph U+9FA5") << QString(QChar(0x9FA5)) << true;
    QTest::newRow("past the range U+9FA6") << QString(QChar(0x9FA6)) << false;
    QTest::newRow("extension A U+3400") << QString(QChar(0x3400)) << false;
    QTest::newRow("ideographs and ASCII") << QString::fromUtf8("工作box1") << true;
    QTest::newRow("hyphen") << "my-box" << false;
    QTest::newRow("dot") << "my.box" << false;
    QTest::newRow("space") << "my box" << false;
    QTest::newRow("slash") << "a/b" << false;
    // A full-width digit is outside ASCII, so it is refused even though it is a digit.
    QTest::newRow("full-width digit") << QString::fromUtf8("box１") << false;
    QTest::newRow("accented letter") << QString::fromUtf8("café") << false;
    QTest::newRow("empty") << "" << false;
}

void TestPasswordRules::names()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(PasswordRules::is_nameValid(name), valid);
    // The live checks let an empty name pass; Confirm refuses it later.
    QCOMPARE(PasswordRules::is_nameAcceptable(name), valid || name.isEmpty());
}

// keyClicks types one character past each limit to show that input stops at 20 for names and 32
// for passwords.
void TestPasswordRules::fieldLimits()
{
    QLineEdit name;
    QLineEdit password;
    PasswordRules::limit_nameField(&name);
    PasswordRules::limit_passwordField(&password);
    QTest::keyClicks(&name, QString(21, 'n'));
    QTest::keyClicks(&password, QString(33, 'p'));
    QCOMPARE(name.text(), QString(20, 'n'));
    QCOMPARE(password.text(), QString(32, 'p'));
    // Ideographs count as one character each.
    name.clear();
    // insert goes through the same length limit as typing, so 21 copies of U+4E2D keep 20. The
    // result still passes the name rule because that ideograph lies inside the accepted range.
    name.insert(QString(21, QChar(0x4E2D)));
    QCOMPARE(name.text().size(), 20);
    QVERIFY(PasswordRules::is_nameValid(name.text()));
}

// Priority is: empty password, then short password, then, only when the confirmation is in use,
// empty confirmation and then mismatch. With inUse false, the confirmation is ignored completely.
void TestPasswordRules::submissionOrder_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<PasswordRules::ECheck>("check");
    QTest::addColumn<QString>("text");

    using R = PasswordRules;
    QTest::newRow("empty before everything") << "" << "" << true << R::eCheckPasswordEmpty
                                             << "Password cannot be empty";
    // An empty password wins even when a confirmation has been typed.
    QTest::newRow("empty, confirmation typed") << "" << "abcdef" << true << R::eCheckPasswordEmpty
                                               << "Password cannot be empty";
    QTest::newRow("short before confirmation") << "abc12" << "" << true << R::eCheckPasswordShort
                                               << "Password length can not be less than 6";
    // The length check applies whether or not the confirmation is in use.
    QTest::newRow("short, confirmation not in use") << "abc12" << "" << false
                                                    << R::eCheckPasswordShort
                                                    << "Password length can not be less than 6";
    QTest::newRow("confirmation empty") << "abc123" << "" << true << R::eCheckConfirmEmpty
                                        << "Confirm password cannot be empty";
    QTest::newRow("confirmation differs") << "abc123" << "abc124" << true
                                          << R::eCheckConfirmDiffers
                                          << "Password is not same as verify password";
    QTest::newRow("shown in clear: empty confirmation passes") << "abc123" << "" << false
                                                               << R::eCheckPassed << "";
    QTest::newRow("shown in clear: wrong confirmation passes") << "abc123" << "zzz" << false
                                                               << R::eCheckPassed << "";
    QTest::newRow("confirmed") << "abc123" << "abc123" << true << R::eCheckPassed << "";
}

void TestPasswordRules::submissionOrder()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, inUse);
    QFETCH(PasswordRules::ECheck, check);
    QFETCH(QString, text);

    QCOMPARE(PasswordRules::check_newPassword(password, confirmation, inUse), check);

    // The meter starts on the strength page, so a failing row has to switch visibly to the message
    // page.
    PasswordStrengthMeter meter(322, 157, QStringLiteral("Passwd level"));
    meter.show_strengthPage();
    // The meter's submission check must agree with the rule function on the same inputs: true only
    // for eCheckPassed.
    QCOMPARE(meter.check_submission(password, confirmation, inUse, createTexts()),
             check == PasswordRules::eCheckPassed);
    // A passing row must leave the message text empty.
    QCOMPARE(meter.messageText(), text);
    if (!text.isEmpty()) {
        QCOMPARE(meter.currentWidget(), meter.messagePage());
        QCOMPARE(meter.messageLabel()->toolTip(), text);
    }
}

// The rows describe what typing shows. A valid password of six or more characters gets the
// strength page, with level text and lit bars. Anything else gets the message page. Only an
// invalid name or password disables confirm; a short or empty password does not.
void TestPasswordRules::liveEvaluation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("strengthPage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<bool>("confirmEnabled");

    const QStringList none{Plain, Plain, Plain};
    QTest::newRow("both empty") << "" << "" << false << "" << "" << none << true;
    // A valid password of five characters has no strength: the message page with empty text, all
    // bars plain, and confirm still enabled.
    QTest::newRow("valid password of 5") << "box" << "abc12" << false << "" << "" << none << true;
    // Low lights the first bar red, Medium the first two orange, and High all three blue.
    QTest::newRow("low") << "box" << "abcdef" << true << "" << "Low password strength"
                         << QStringList{Red, Plain, Plain} << true;
    QTest::newRow("six digits low") << "" << "123456" << true << "" << "Low password strength"
                                    << QStringList{Red, Plain, Plain} << true;
    QTest::newRow("medium, two classes") << "box" << "abc123" << true << ""
                                         << "Medium password strength"
                                         << QStringList{Orange, Orange, Plain} << true;
    QTest::newRow("medium, three classes under 8") << "box" << "ab1_cd2" << true << ""
                                                   << "Medium password strength"
                                                   << QStringList{Orange, Orange, Plain} << true;
    QTest::newRow("high") << "box" << "ab1_cd2e" << true << "" << "High password strength"
                          << QStringList{Blue, Blue, Blue} << true;
    QTest::newRow("space in password") << "box" << "abc 123" << false << "Invaild password" << ""
                                       << none << false;
    QTest::newRow("non-ASCII letter") << "box" << QString::fromUtf8("abcdéf") << false
                                      << "Invaild password" << "" << none << false;
    // When both are bad, the name error is reported, not the password error.
    QTest::newRow("bad name wins") << "my box" << "abc 123" << false << "Invaild name" << ""
                                   << none << false;
    QTest::newRow("bad name, good password") << "a.b" << "abc123" << false << "Invaild name"
                                             << "" << none << false;
}

void TestPasswordRules::liveEvaluation()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, strengthPage);
    QFETCH(QString, message);
    QFETCH(QString, level);
    QFETCH(QStringList, bars);
    QFETCH(bool, confirmEnabled);

    PasswordStrengthMeter meter(322, 157, QStringLiteral("Passwd level"));
    // The meter's height is 40 whatever widths are passed, and the level label starts with the
    // text given to the constructor.
    QCOMPARE(meter.height(), 40);
    QCOMPARE(meter.levelText(), QStringLiteral("Passwd level"));
    QPushButton confirm;
    // Start from the opposite state, and from a stale strength display.
    meter.evaluate_password(QStringLiteral("ab1_cd2e"), &confirm);
    confirm.setEnabled(!confirmEnabled);

    QCOMPARE(meter.evaluate_nameAndPassword(name, password, &confirm), confirmEnabled);
    QCOMPARE(confirm.isEnabled(), confirmEnabled);
    QCOMPARE(meter.currentWidget(), strengthPage ? meter.strengthPage() : meter.messagePage());
    QCOMPARE(meter.messageText(), message);
    QCOMPARE(meter.messageLabel()->toolTip(), message);
    // For a non-empty invalid name, the level label and bars still hold the stale High state from
    // the setup call, so only the page and message are compared.
    if (!(name.isEmpty() || PasswordRules::is_nameValid(name)))
        return; // the name check stops before the meter is touched
    QCOMPARE(meter.levelText(), level);
    QCOMPARE(meter.levelLabel()->toolTip(), level);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(meter.bar(i)->styleSheet(), bars.at(i));
        // Each bar keeps a fixed 40 by 5 size whatever its colour.
        QCOMPARE(meter.bar(i)->size(), QSize(40, 5));
    }
}

// The create path checks the name and then the password; the rename path looks at the name only.
// So a bad password blocks create but leaves rename enabled with no message.
void TestPasswordRules::liveNameChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("createMessage");
    QTest::addColumn<bool>("createEnabled");
    QTest::addColumn<QString>("renameMessage");
    QTest::addColumn<bool>("renameEnabled");

    QTest::newRow("empty") << "" << "" << "" << true << "" << true;
    // "abc" is short but made of allowed characters, and length is not a live error, so both paths
    // pass.
    QTest::newRow("good") << QString::fromUtf8("箱子_1") << "abc" << "" << true << "" << true;
    QTest::newRow("bad name") << "my-box" << "abc" << "Invaild name" << false << "Invaild name"
                              << false;
    QTest::newRow("bad password") << "box" << "a b" << "Invaild password" << false << "" << true;
    QTest::newRow("both bad: name first") << "a b" << "a b" << "Invaild name" << false
                                          << "Invaild name" << false;
}

void TestPasswordRules::liveNameChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, createMessage);
    QFETCH(bool, createEnabled);
    QFETCH(QString, renameMessage);
    QFETCH(bool, renameEnabled);

    PasswordStrengthMeter create(322, 157, QStringLiteral("Passwd level"));
    QPushButton createConfirm;
    // A stale message is shown first, so a passing check has to clear it to empty text.
    create.show_message(QStringLiteral("stale"));
    QCOMPARE(create.check_nameAndPassword(name, password, &createConfirm), createEnabled);
    QCOMPARE(create.messageText(), createMessage);
    QCOMPARE(createConfirm.isEnabled(), createEnabled);

    // The one-argument constructor builds the message-only area, used here in the rename dialog's
    // role.
    PasswordStrengthMeter rename(310);
    QPushButton renameConfirm;
    rename.show_message(QStringLiteral("stale"));
    QCOMPARE(rename.check_name(name, &renameConfirm), renameEnabled);
    QCOMPARE(rename.messageText(), renameMessage);
    QCOMPARE(rename.messageLabel()->toolTip(), renameMessage);
    QCOMPARE(renameConfirm.isEnabled(), renameEnabled);
}

// The meter must be shown and exposed so label metrics are real. The long message cannot fit the
// first width, 120, so it ends in U+2026 and equals BoxFontWatcher::elided at that width, while
// the tooltip keeps the full text.
void TestPasswordRules::elidedMessagesFollowFontSize()
{
    const QFont original = QApplication::font();
    PasswordStrengthMeter meter(120, 60, QStringLiteral("Password level"));
    meter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    const QString text = QStringLiteral("Verify password is not same as new password");
    meter.show_message(text);
    QLabel *label = meter.messageLabel();
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QCOMPARE(label->text(), BoxFontWatcher::elided(text, 120));
    QCOMPARE(label->toolTip(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Messages are drawn with red text in the label's palette.
    QCOMPARE(label->palette().color(QPalette::Text), QColor(Qt::red));

    QFont bigger = original;
    // The application font grows by 6 points, but the labels are only re-elided when
    // set_lableCheckText receives "systemFontSize". Another key such as "styleName" leaves them
    // unchanged.
    bigger.setPointSize(original.pointSize() + 6);
    QApplication::setFont(bigger);
    const QString before = label->text();
    meter.set_lableCheckText(QStringLiteral("styleName"));
    QCOMPARE(label->text(), before);
    meter.set_lableCheckText(QStringLiteral("systemFontSize"));
    QCOMPARE(label->text(), BoxFontWatcher::elided(text, 120));
    // A larger font fits fewer characters, so the new elision has to differ from the old one.
    QVERIFY(label->text() != before);
    QCOMPARE(label->toolTip(), text);
    // The level label is elided to the second constructor width, 60, and its tooltip keeps the
    // full text.
    QCOMPARE(meter.levelLabel()->text(), BoxFontWatcher::elided(QStringLiteral("Password level"), 60));
    QCOMPARE(meter.levelLabel()->toolTip(), QStringLiteral("Password level"));
    // The original font is restored so later slots measure text at the default size.
    QApplication::setFont(original);

    // Markup in a message is shown as typed, never interpreted.
    meter.show_message(QStringLiteral("<b>x</b>"));
    QCOMPARE(label->text(), QStringLiteral("<b>x</b>"));
}

// The one-argument form has only a message page: no strength page, no level label, and one page in
// the stack.
void TestPasswordRules::messageOnlyArea()
{
    PasswordStrengthMeter meter(310);
    QVERIFY(!meter.strengthPage());
    QVERIFY(!meter.levelLabel());
    QCOMPARE(meter.count(), 1);
    QPushButton confirm;
    // A strong password must not switch to a page that is not there.
    QVERIFY(meter.evaluate_password(QStringLiteral("ab1_cd2e"), &confirm));
    QCOMPARE(meter.currentWidget(), meter.messagePage());
    // An invalid password returns false, shows its message and disables confirm, just as in the
    // full meter.
    QVERIFY(!meter.evaluate_password(QStringLiteral("a b"), &confirm));
    QCOMPARE(meter.messageText(), QStringLiteral("Invaild password"));
    QVERIFY(!confirm.isEnabled());
}

// Creates the QApplication the widget tests need, then runs each private slot in declaration
// order.
QTEST_MAIN(TestPasswordRules)
#include "tst_passwordrules.moc"
