// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QX11Info>

#include "DialogPresenter.h"
#include "XAtomHelper.h"

using Box::DialogPresenter;

// Registered so that the Steps flags can be used as a data column and fetched with QFETCH.
Q_DECLARE_METATYPE(DialogPresenter::Steps)

// How operations show their dialogs, on a real X server.
class TestDialogPresenter : public QObject
{
    Q_OBJECT

    struct Seen {
        // Filled in while the dialog's modal loop runs, then checked after present_dialog returns.
        bool modal = false;
        QPoint pos;
        MotifWmHints hints;
        bool decoration = false;
    };

private Q_SLOTS:
    void initTestCase()
    {
        if (!QX11Info::isPlatformX11())
            QSKIP("needs an X11 display");
    }

    void present_data()
    {
        QTest::addColumn<DialogPresenter::Steps>("steps");
        QTest::addColumn<bool>("hints");
        QTest::addColumn<bool>("centred");
        QTest::newRow("all steps") << DialogPresenter::Steps(DialogPresenter::AllSteps) << true << true;
        QTest::newRow("without centring") << DialogPresenter::Steps(DialogPresenter::WindowHints) << true << false;
        QTest::newRow("without hints or centring") << DialogPresenter::Steps() << false << false;
    }
    void present()
    {
        QFETCH(DialogPresenter::Steps, steps);
        QFETCH(bool, hints);
        QFETCH(bool, centred);

        QWidget parent;
        // Odd sizes make the halves truncate: 601/2 is 300 and 401/2 is 200, and for the dialog
        // 200/2 is 100 and 151/2 is 75. Centring therefore gives (100+300-100, 80+200-75) = (300,
        // 205).
        parent.setGeometry(100, 80, 601, 401);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        QDialog dialog;
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        dialog.setFixedSize(200, 151);
        // The starting position is kept when no centring step runs.
        dialog.move(7, 9);

        Seen seen;
        // A zero timer fires inside the dialog's own event loop, so the checks see it while it is
        // modal; done(2) ends the loop with 2, which present_dialog must return.
        QTimer::singleShot(0, &dialog, [&] {
            seen.modal = QApplication::activeModalWidget() == &dialog;
            seen.pos = dialog.pos();
            seen.hints = XAtomHelper::getInstance()->getWindowMotifHint(int(dialog.winId()));
            seen.decoration = XAtomHelper::getInstance()->isTevuDecorationWindow(int(dialog.winId()));
            dialog.done(2);
        });
        QCOMPARE(DialogPresenter::present_dialog(&dialog, &parent, steps), 2);

        QVERIFY(seen.modal);
        QCOMPARE(seen.pos, centred ? QPoint(100 + 300 - 100, 80 + 200 - 75) : QPoint(7, 9));
        QCOMPARE(seen.decoration, hints);
        if (hints) {
            // The exact hint values the desktop step is expected to write on the window.
            QCOMPARE(seen.hints.flags, 3ul);
            QCOMPARE(seen.hints.functions, 1ul);
            QCOMPARE(seen.hints.decorations, 2ul);
            QCOMPARE(seen.hints.input_mode, 0l);
            QCOMPARE(seen.hints.status, 0ul);
        } else {
            // Qt's own hints for a frameless window, not the desktop's.
            QVERIFY(seen.hints.flags != 3 || seen.hints.decorations != 2);
        }
    }

    void nothingToPresent()
    {
        // With no dialog, present_dialog returns 0 and shows nothing.
        QCOMPARE(DialogPresenter::present_dialog(nullptr, nullptr), 0);
    }

    void nullParentLeavesThePlace()
    {
        QDialog dialog;
        dialog.setFixedSize(100, 100);
        dialog.move(21, 22);
        QPoint pos;
        QTimer::singleShot(0, &dialog, [&] {
            pos = dialog.pos();
            dialog.reject();
        });
        // With no parent there is nothing to centre on, so the position stays put and the Rejected
        // result passes through.
        QCOMPARE(DialogPresenter::present_dialog(&dialog, nullptr), int(QDialog::Rejected));
        QCOMPARE(pos, QPoint(21, 22));
    }
};

QTEST_MAIN(TestDialogPresenter)
#include "tst_dialogpresenter.moc"
