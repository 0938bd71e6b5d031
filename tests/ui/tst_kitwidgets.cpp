// SPDX-License-Identifier: GPL-3.0-or-later
// The small input widgets of the kit, driven with real mouse events.
#include "CTitleBar.h"
#include "EyeClickLabel.h"
#include "ModuleSwitchButton.h"
#include "PswLineEdit.h"
#include "TabLineEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestKitWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fallbackImagesAreEmbedded_data();
    void fallbackImagesAreEmbedded();
    void eyeTogglesEchoMode();
    void iconRestoreReturnsToHidden();
    void eyeIgnoresOtherButtons();
    void switchTogglesFromUnselectedHalfOnly_data();
    void switchTogglesFromUnselectedHalfOnly();
    void switchSetCheckedIsSilent();
    void tabLineEditTogglesOnPress();
    void titleBarButtons();

private:
    // Returns a null image when the label has no pixmap.
    static QImage image(const QLabel *label)
    {
        return label->pixmap(Qt::ReturnByValue).toImage();
    }
};

void TestKitWidgets::fallbackImagesAreEmbedded_data()
{
    QTest::addColumn<QString>("path");
    // Each row is named after its resource path.
    for (const char *path : {":/images/images/image/eyesdown.png", ":/images/images/image/eyesup.png",
                             ":/images/images/image/down.png", ":/images/images/image/icon_up.png",
                             ":/images/images/image/logo.png",
                             ":/images/images/image/iconwarning-24x24.png",
                             ":/images/image/return_icon1818px.png"})
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TestKitWidgets::fallbackImagesAreEmbedded()
{
    QFETCH(QString, path);
    // The pixmap is null when the path is missing from the embedded resources.
    QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
}

void TestKitWidgets::eyeTogglesEchoMode()
{
    PswLineEdit edit;
    edit.resize(200, 36);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    // Password fields start with input methods off.
    QVERIFY(!edit.testAttribute(Qt::WA_InputMethodEnabled));
    // The 25 px right margin keeps typed text clear of the eye label.
    QCOMPARE(edit.textMargins().right(), 25);
    QVERIFY(edit.eyeLabel()->isVisible());
    // The eye label ends at least 8 px inside the right edge.
    QVERIFY(edit.eyeLabel()->geometry().right() <= edit.width() - 8);
    const QImage hidden = image(edit.eyeLabel());
    QVERIFY(!hidden.isNull());

    // The signal carries the opposite of "shown": false when the password becomes visible, true
    // when it is hidden again.
    QSignalSpy spy(&edit, &PswLineEdit::enabled_Signal);
    QTest::mouseClick(edit.eyeLabel(), Qt::LeftButton);
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
    QVERIFY(edit.isPasswordShown());
    // Shown in clear: still no input method that could keep the password.
    QVERIFY(!edit.testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    // The eye picture changes with the state and, after the second click, comes back to the first
    // picture exactly.
    QVERIFY(image(edit.eyeLabel()) != hidden);

    QTest::mouseClick(edit.eyeLabel(), Qt::LeftButton);
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    QCOMPARE(image(edit.eyeLabel()), hidden);
}

void TestKitWidgets::iconRestoreReturnsToHidden()
{
    PswLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QImage hidden = image(edit.eyeLabel());
    QTest::mouseClick(edit.eyeLabel(), Qt::LeftButton);
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);

    QSignalSpy spy(&edit, &PswLineEdit::enabled_Signal);
    // Restoring hides the password and resets the picture without emitting enabled_Signal.
    edit.set_iconRestore();
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    QVERIFY(!edit.isPasswordShown());
    QCOMPARE(image(edit.eyeLabel()), hidden);
    QCOMPARE(spy.count(), 0);

    // One click shows the password again, not two.
    QTest::mouseClick(edit.eyeLabel(), Qt::LeftButton);
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

void TestKitWidgets::eyeIgnoresOtherButtons()
{
    PswLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // The eye's own click signal, counted so that ignored buttons show up as zero.
    QSignalSpy clicks(edit.eyeLabel(), &EyeClickLabel::click_StatusSignal);
    QTest::mouseClick(edit.eyeLabel(), Qt::RightButton);
    QTest::mouseClick(edit.eyeLabel(), Qt::MiddleButton);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
}

void TestKitWidgets::switchTogglesFromUnselectedHalfOnly_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("pressLeft");
    QTest::addColumn<bool>("toggles");

    // A checked switch has its left half selected; only a press on the unselected half toggles.
    QTest::newRow("checked, press selected left half") << true << true << false;
    QTest::newRow("checked, press right half") << true << false << true;
    QTest::newRow("unchecked, press left half") << false << true << true;
    QTest::newRow("unchecked, press selected right half") << false << false << false;
}

void TestKitWidgets::switchTogglesFromUnselectedHalfOnly()
{
    QFETCH(bool, checked);
    QFETCH(bool, pressLeft);
    QFETCH(bool, toggles);

    ModuleSwitchButton button;
    button.resize(316, 36);
    button.setChecked(checked);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.leftText(), QStringLiteral("Set by password"));
    QCOMPARE(button.rightText(), QStringLiteral("Set by secret key"));

    QSignalSpy spy(&button, &ModuleSwitchButton::checkedChanged);
    // x 20 is in the left half and x 296 in the right half of the 316 px switch; y 18 is
    // mid-height.
    const QPoint where(pressLeft ? 20 : 296, 18);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, where);
    QCOMPARE(button.isChecked(), toggles ? !checked : checked);
    QCOMPARE(spy.count(), toggles ? 1 : 0);
    if (toggles)
        QCOMPARE(spy.at(0).at(0).toBool(), !checked);

    // A second press on the same spot hits the now selected half.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, where);
    // No further signal, whether or not the first press toggled.
    QCOMPARE(spy.count(), toggles ? 1 : 0);

    // Only the left mouse button acts.
    const QPoint other(pressLeft ? 296 : 20, 18);
    // A right click on the other half is ignored as well.
    QTest::mouseClick(&button, Qt::RightButton, Qt::NoModifier, other);
    QCOMPARE(spy.count(), toggles ? 1 : 0);

    // The selected half paints in the selection colour.
    const QImage shot = button.grab().toImage();
    const bool leftSelected = button.isChecked();
    // Samples 3 px from the top, at a quarter and three quarters of the width, one sample per
    // half.
    const QColor leftColour = shot.pixelColor(shot.width() / 4, 3);
    const QColor rightColour = shot.pixelColor(3 * shot.width() / 4, 3);
    QCOMPARE(leftColour == QColor(QStringLiteral("#3F90FA")), leftSelected);
    QCOMPARE(rightColour == QColor(QStringLiteral("#3F90FA")), !leftSelected);
}

void TestKitWidgets::switchSetCheckedIsSilent()
{
    ModuleSwitchButton button;
    QVERIFY(!button.isChecked());
    QSignalSpy spy(&button, &ModuleSwitchButton::checkedChanged);
    // Setting the state in code emits no checkedChanged.
    button.setChecked(true);
    QVERIFY(button.isChecked());
    button.setChecked(false);
    QCOMPARE(spy.count(), 0);
}

void TestKitWidgets::tabLineEditTogglesOnPress()
{
    TabLineEdit edit;
    edit.resize(240, 36);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(!edit.isExpanded());
    const QImage collapsed = image(edit.arrowLabel());
    QVERIFY(!collapsed.isNull());

    // The signal carries true when expanding and false when collapsing.
    QSignalSpy spy(&edit, &TabLineEdit::enabled_Signal);
    // mouse_Clicked must stay silent through every press in this test.
    QSignalSpy never(&edit, &TabLineEdit::mouse_Clicked);
    // The press alone toggles; the release that follows adds no signal.
    QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 18));
    QVERIFY(edit.isExpanded());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(image(edit.arrowLabel()) != collapsed);
    QTest::mouseRelease(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 18));

    // A press on the arrow itself reaches the field too.
    QTest::mouseClick(edit.arrowLabel(), Qt::LeftButton);
    QVERIFY(!edit.isExpanded());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    // Collapsing brings back the first arrow picture exactly.
    QCOMPARE(image(edit.arrowLabel()), collapsed);

    // A right click changes nothing.
    QTest::mouseClick(&edit, Qt::RightButton, Qt::NoModifier, QPoint(20, 18));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(never.count(), 0);
}

void TestKitWidgets::titleBarButtons()
{
    QWidget window;
    auto *bar = new CTitleBar(&window);
    bar->resize(400, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->height(), 40);

    // The expected tooltip of each button, listed in left-to-right order.
    const QList<QPair<QPushButton *, QString>> buttons = {
        {bar->get_returnBtn(), QStringLiteral("Return")},
        {bar->get_menuBtn(), QStringLiteral("Menu")},
        {bar->get_minimizeBtn(), QStringLiteral("Minimize")},
        {bar->get_closeBtn(), QStringLiteral("Close")}};
    int lastX = -1;
    for (const auto &b : buttons) {
        QCOMPARE(b.first->toolTip(), b.second);
        // All four buttons share this object name.
        QCOMPARE(b.first->objectName(), QStringLiteral("MenuBtn"));
        QCOMPARE(b.first->size(), QSize(30, 30));
        QVERIFY(!b.first->icon().isNull());
        QVERIFY2(b.first->x() > lastX, qPrintable(b.second)); // left to right in this order
        lastX = b.first->x();
    }
    // The window-button properties are compared as plain ints.
    QCOMPARE(bar->get_closeBtn()->property("isWindowButton").toInt(), 2);
    QCOMPARE(bar->get_closeBtn()->property("useIconHighlightEffect").toInt(), 8);
    QCOMPARE(bar->get_menuBtn()->property("isWindowButton").toInt(), 1);
    QCOMPARE(bar->get_menuBtn()->property("useIconHighlightEffect").toInt(), 2);
    // The logo button is smaller than the 30 px window buttons.
    QCOMPARE(bar->get_m_pLogoBtn()->size(), QSize(24, 24));

    bar->set_logoLabel(QStringLiteral("Rename"), 14, QStringLiteral("#000000"));
    QCOMPARE(bar->titleLabel()->text(), QStringLiteral("Rename"));
    const QPalette before = bar->palette();
    bar->set_backgroundColor(QColor(QStringLiteral("#EAEAEA")));
    // set_backgroundColor leaves the palette's Window colour unchanged.
    QCOMPARE(bar->palette().color(QPalette::Window), before.color(QPalette::Window));
    bar->hide_logo();
    // hide_logo hides the title label too.
    QVERIFY(!bar->titleLabel()->isVisible());

    auto *extra = new QLabel(QStringLiteral("extra"));
    // Index 0 places the widget before the logo; QTRY_VERIFY waits for events until it is shown.
    bar->insert_userWidget(extra, 0);
    QTRY_VERIFY(extra->isVisible());
    QVERIFY(extra->x() < bar->get_m_pLogoBtn()->x());

    QSignalSpy clicked(bar->get_closeBtn(), &QPushButton::clicked);
    QTest::mouseClick(bar->get_closeBtn(), Qt::LeftButton);
    // A left click on the close button emits clicked exactly once.
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestKitWidgets)
#include "tst_kitwidgets.moc"
