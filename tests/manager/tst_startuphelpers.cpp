// SPDX-License-Identifier: GPL-3.0-or-later
// Placement of the start-up prompt and of the main window on a real X server.
#include <QtTest>

#include "StartupHelpers.h"

#include <QLabel>
#include <QScreen>

class TestStartupHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void centersOnTheScreenUnderThePointer()
    {
        QWidget window;
        window.resize(401, 301);
        QCursor::setPos(10, 10);
        centerOnCursorScreen(&window);
        const QRect screen = QGuiApplication::screenAt(QPoint(10, 10))->geometry();
        QCOMPARE(window.pos(), QPoint(screen.x() + screen.width() / 2 - 401 / 2,
                                      screen.y() + screen.height() / 2 - 301 / 2));
        centerOnCursorScreen(nullptr);
    }

    // The prompt is modal, centred on its parent, shows the text and is gone
    // once closed.
    void promptCentresOnParentAndDeletesItself()
    {
        QWidget parent;
        parent.setGeometry(100, 80, 1000, 640);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        QPointer<QWidget> seen;
        bool shown = false;
        QPoint centre;
        QString text;
        QTimer::singleShot(100, this, [&] {
            seen = QApplication::activeModalWidget();
            if (!seen)
                return;
            shown = true;
            centre = seen->geometry().center();
            for (QLabel *label : seen->findChildren<QLabel *>())
                if (label->wordWrap())
                    text = label->text();
            seen->close();
        });
        showPromptMessage(QStringLiteral("Please select the Dazi Dade to be deleted! "), &parent);
        QVERIFY(shown);
        QCOMPARE(text, QStringLiteral("Please select the Dazi Dade to be deleted! "));
        // Integer halves: within a pixel of the parent's centre.
        QVERIFY2((centre - parent.geometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
        QTRY_VERIFY(seen.isNull());
    }
};

QTEST_MAIN(TestStartupHelpers)
#include "tst_startuphelpers.moc"
