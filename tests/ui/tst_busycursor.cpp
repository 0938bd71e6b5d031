// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QtTest>

namespace {
Qt::CursorShape shownCursor()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}
} // namespace

class TestBusyCursor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Busy for as long as the outermost lasts, even when a call inside makes
    // its own, and back to normal afterwards.
    void nestedCalls()
    {
        QCOMPARE(shownCursor(), Qt::ArrowCursor);
        {
            BusyCursor outer;
            QCOMPARE(shownCursor(), Qt::WaitCursor);
            {
                BusyCursor inner;
                QCOMPARE(shownCursor(), Qt::WaitCursor);
            }
            QCOMPARE(shownCursor(), Qt::WaitCursor);
        }
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A cursor another part of the program set stays once we are done.
    void keepsAnOuterCursor()
    {
        QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        {
            BusyCursor busy;
            QCOMPARE(shownCursor(), Qt::WaitCursor);
        }
        QCOMPARE(shownCursor(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(TestBusyCursor)
#include "tst_busycursor.moc"
