// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "BoxItem.h"
#include "RightButtonMenu.h"

#include <QAction>

Q_DECLARE_METATYPE(QList<int>)

namespace {

BoxItem box(int encrypted, int mounted)
{
    BoxItem b;
    b.strName = QStringLiteral("box");
    b.nEncrypted = encrypted;
    b.nMounted = mounted;
    return b;
}

} // namespace

class TestRightButtonMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each visible action, in menu order, with the code it reports.
    void visibleActionsAndCodes_data()
    {
        QTest::addColumn<int>("encrypted");
        QTest::addColumn<int>("mounted");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("encrypted, locked") << 1 << 0
            << QStringList{"Open", "Password setting", "Delete", "Rename"} << QList<int>{0, 2, 4, 5};
        QTest::newRow("encrypted, unlocked") << 1 << 1
            << QStringList{"Open", "Lock", "Password setting", "Delete", "Rename"} << QList<int>{6, 1, 2, 4, 5};
        QTest::newRow("plain") << 0 << 0
            << QStringList{"Open", "Delete", "Rename"} << QList<int>{6, 4, 5};
        QTest::newRow("plain with the mounted bit") << 0 << 1
            << QStringList{"Open", "Delete", "Rename"} << QList<int>{6, 4, 5};
    }
    void visibleActionsAndCodes()
    {
        QFETCH(int, encrypted);
        QFETCH(int, mounted);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, codes);

        RightButtonMenu menu;
        // A menu used for one state first must not keep its actions.
        menu.updateForBox(box(1 - encrypted, 1 - mounted));
        menu.updateForBox(box(encrypted, mounted));

        QStringList shown;
        QList<int> emitted;
        QSignalSpy spy(&menu, &RightButtonMenu::signal_right_menu_func_triggered);
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 8);
        for (QAction *a : actions) {
            if (!a->isVisible())
                continue;
            shown << a->text();
            a->trigger();
            QCOMPARE(spy.count(), 1);
            emitted << spy.takeFirst().at(0).toInt();
        }
        QCOMPARE(shown, texts);
        QCOMPARE(emitted, codes);
    }

    // The hidden actions still report their own codes; 3 has no action.
    void everySlotEmitsItsCode()
    {
        RightButtonMenu menu;
        QSignalSpy spy(&menu, &RightButtonMenu::signal_right_menu_func_triggered);
        menu.slot_mount_box();
        menu.slot_umount_box();
        menu.slot_passwd_box();
        menu.slot_share_box();
        menu.slot_delete_box();
        menu.slot_rename_box();
        menu.slot_open_box();
        menu.slot_encrypt_box();
        menu.slot_decrypt_box();
        QList<int> codes;
        for (const QList<QVariant> &args : qAsConst(spy))
            codes << args.at(0).toInt();
        QCOMPARE(codes, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }

    // 11 points, the desktop's default, is shown at 12 pixels; other sizes
    // are scaled down by the same 11 : 9.23 step.
    void fontFollowsTheSystemSize_data()
    {
        QTest::addColumn<int>("systemSize");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("pointSize");
        QTest::newRow("default 11") << 11 << 12 << -1.0;
        QTest::newRow("14") << 14 << -1 << 14 - 11 + 9.230769;
        QTest::newRow("10") << 10 << -1 << 10 - 11 + 9.230769;
    }
    void fontFollowsTheSystemSize()
    {
        QFETCH(int, systemSize);
        QFETCH(int, pixelSize);
        QFETCH(double, pointSize);
        // The desktop's setting, as the control centre would write it.
        QProcess gsettings;
        gsettings.start("gsettings", {"set", "org.tevu.style", "system-font-size", QString::number(systemSize)});
        if (!gsettings.waitForFinished(10000) || gsettings.exitStatus() != QProcess::NormalExit
            || gsettings.exitCode() != 0)
            QSKIP("the org.tevu.style schema is not available here");

        RightButtonMenu menu;
        // The change reaches a running program through the settings
        // backend's file monitor; the menu picks it up on its next event.
        QTRY_COMPARE(menu.get_systemFontPointsize(), float(systemSize));
        menu.updateForBox(box(0, 0));
        QTimer::singleShot(0, &menu, [&menu]() { menu.close(); });
        menu.exec(QPoint(100, 100));
        QCOMPARE(menu.font().pixelSize(), pixelSize);
        if (pointSize > 0)
            QVERIFY(qAbs(menu.font().pointSizeF() - pointSize) < 0.01);
        QCOMPARE(menu.minimumWidth(), 160);
    }
};

QTEST_MAIN(TestRightButtonMenu)
#include "tst_rightbuttonmenu.moc"
