// SPDX-License-Identifier: GPL-3.0-or-later
// The create dialog's encryption switch: only the user's toggles may reach
// the dialog, and the state must be visible in the desktop's colours.
#include <QtTest>
#include <odk/KSwitchButton>

// Checks odk::KSwitchButton. Mouse clicks and the Space, Return and Enter keys must each toggle it
// and emit clicked once with the new state, while setChecked must change the state without
// clicked. The track must be painted from the palette's Highlight when on and from Mid when off.
// The keyboard rows need a shown, active and focused window, which is waited for with QTRY.
class TestKSwitchButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toggles_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("mouse") << QStringLiteral("mouse");
        QTest::newRow("space") << QStringLiteral("space");
        QTest::newRow("return") << QStringLiteral("return");
        QTest::newRow("enter") << QStringLiteral("enter");
    }
    void toggles()
    {
        QFETCH(QString, input);
        odk::KSwitchButton button;
        // The key rows need the button to hold keyboard focus, which this policy must allow.
        QCOMPARE(button.focusPolicy(), Qt::StrongFocus);
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.activateWindow();
        QTRY_VERIFY(button.isActiveWindow());
        button.setFocus();
        QTRY_VERIFY(button.hasFocus());
        QSignalSpy clicked(&button, &odk::KSwitchButton::clicked);

        // Two presses per row: the first must turn the switch on, the second off. takeFirst
        // empties the spy, so the count is 1 again after each press.
        for (const bool expected : {true, false}) {
            if (input == QLatin1String("mouse"))
                QTest::mouseClick(&button, Qt::LeftButton);
            else if (input == QLatin1String("space"))
                QTest::keyClick(&button, Qt::Key_Space);
            else if (input == QLatin1String("return"))
                QTest::keyClick(&button, Qt::Key_Return);
            else
                QTest::keyClick(&button, Qt::Key_Enter);
            QCOMPARE(button.isChecked(), expected);
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.takeFirst().first().toBool(), expected);
        }
    }

    void setCheckedIsSilent()
    {
        odk::KSwitchButton button;
        QSignalSpy clicked(&button, &odk::KSwitchButton::clicked);
        button.setChecked(true);
        QVERIFY(button.isChecked());
        button.setChecked(false);
        QVERIFY(!button.isChecked());
        QCOMPARE(clicked.count(), 0);
    }

    void paintsFromPalette_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void paintsFromPalette()
    {
        QFETCH(bool, on);
        odk::KSwitchButton button;
        QPalette palette = button.palette();
        palette.setColor(QPalette::Highlight, Qt::red);
        palette.setColor(QPalette::Mid, Qt::blue);
        button.setPalette(palette);
        button.resize(50, 24);
        button.setChecked(on);
        const QImage image = button.grab().toImage();
        // Sample the track on the side away from the knob.
        const QPoint track = on ? QPoint(8, 12) : QPoint(image.width() - 9, 12);
        QCOMPARE(image.pixelColor(track), on ? QColor(Qt::red) : QColor(Qt::blue));
    }
};

// Widgets need a full QApplication, which QTEST_MAIN sets up.
QTEST_MAIN(TestKSwitchButton)
#include "tst_kswitchbutton.moc"
