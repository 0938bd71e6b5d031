// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "BoxFixture.h"
#include "BoxListWidget.h"
#include "BoxOpener.h"
#include "BoxTableModel.h"
#include "BoxTableView.h"
#include "PrivateBoxListWidget.h"
#include "ViewProbe.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QScopeGuard>

#include <kistadm.h>
#include <sys/stat.h>
#include <unistd.h>

// Both box views over real boxes: a plain one, a locked and an unlocked
// encrypted one. "" stands for no row.
class TestBoxViews : public QObject
{
    Q_OBJECT

    BoxListWidget *m_list = nullptr;
    // The table view and its model are separate top-level objects: the model is handed to the view
    // with setModel, and cleanupTestCase deletes the view before the model it shows.
    BoxTableView *m_table = nullptr;
    BoxTableModel *m_model = nullptr;
    // Collects what leaves the views: openedUrls gathers folders handed to the desktop, and
    // menuShown and menuTexts describe the context menu opened while catchNextMenu is in force.
    // init empties openedUrls and stops catching before every test.
    ViewProbe *m_probe = nullptr;

    // Linear search by item text over the icon list. It returns -1 for an unknown or empty name,
    // so setCurrentRow(listRow("")) clears the current row.
    int listRow(const QString &name) const
    {
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->text() == name)
                return i;
        return -1;
    }
    // The model indexes rows by owner and name, and the owner is taken from the USER environment
    // variable. Callers guard the empty name themselves.
    int tableRow(const QString &name) const { return m_model->rowOfItem(qEnvironmentVariable("USER"), name); }
    QPoint listPoint(const QString &name) const
    {
        // The empty name stands for empty space: a point 4 pixels inside the viewport's
        // bottom-right corner, meant to hit no icon of the three boxes at the list's 940x460 size.
        if (name.isEmpty())
            return QPoint(m_list->viewport()->width() - 4, m_list->viewport()->height() - 4);
        // The centre of the item's rectangle, so clicks land on the icon and not on its border.
        return m_list->visualItemRect(m_list->item(listRow(name))).center();
    }
    QPoint tablePoint(const QString &name) const
    {
        // For the table, empty space is the bottom middle of the 300-pixel-high viewport, below
        // the three rows drawn at the top.
        if (name.isEmpty())
            return QPoint(m_table->viewport()->width() / 2, m_table->viewport()->height() - 4);
        return m_table->visualRect(m_model->index(tableRow(name), 0)).center();
    }
    static void addNames()
    {
        // Shared data rows for the data-driven tests. The three names are the boxes created in
        // initTestCase, and the empty string exercises the no-selection path.
        QTest::addColumn<QString>("name");
        QTest::newRow("no row") << QString();
        QTest::newRow("plain") << "plainbox";
        QTest::newRow("encrypted, locked") << "lockedbox";
        QTest::newRow("encrypted, unlocked") << "openbox";
    }
    // The right-menu code expected after Enter or Return: 0 for the locked encrypted box, and 6
    // for the plain and the unlocked ones.
    static int expectedEnterCode(const QString &name) { return name == QLatin1String("lockedbox") ? 0 : 6; }
    // Reads the box from the model's loaded data, so fields such as nMounted and strPath are those
    // seen at the last load, not a fresh query.
    BoxItem boxNamed(const QString &name) const { return m_model->itemAt(tableRow(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // BoxItem travels in signal arguments, and QSignalSpy stores arguments as QVariant.
        // Without registration, value<BoxItem>() in the spy checks could not recover it.
        qRegisterMetaType<BoxItem>("BoxItem");
        // The boxes must exist before the views load, so that reloadBoxes and the model each see
        // all three; the counts are checked at the end of setup.
        QVERIFY(BoxFixture::createPlain("plainbox"));
        QVERIFY(BoxFixture::createEncrypted("lockedbox", false));
        QVERIFY(BoxFixture::createEncrypted("openbox", true));

        m_probe = new ViewProbe;
        m_list = new BoxListWidget;
        m_list->resize(940, 460);
        // The list widget loads its boxes itself, while the table sees them through its own
        // BoxTableModel.
        m_list->reloadBoxes(false);
        m_list->show();
        m_model = new BoxTableModel;
        m_table = new BoxTableView;
        m_table->setModel(m_model);
        m_table->resize(800, 300);
        // Placed below the 460-pixel-high list, so the two windows do not overlap and synthesized
        // clicks reach the intended window.
        m_table->move(0, 500);
        m_table->show();
        // Item rectangles and viewport sizes are only meaningful once the windows are exposed and
        // laid out; the point helpers depend on them.
        QVERIFY(QTest::qWaitForWindowExposed(m_list));
        QVERIFY(QTest::qWaitForWindowExposed(m_table));
        QCOMPARE(m_list->boxCount(), 3);
        QCOMPARE(m_model->count(), 3);
    }
    void cleanupTestCase()
    {
        delete m_list;
        delete m_table;
        delete m_model;
        delete m_probe;
    }
    void init()
    {
        // Each data row starts with nothing selected in either view. Otherwise a row left current
        // by an earlier test would change what Enter or a click reports.
        m_list->setCurrentRow(-1);
        m_table->setCurrentIndex(QModelIndex());
        m_probe->openedUrls.clear();
        m_probe->stopCatching();
    }

    void listReturn_data() { addNames(); }
    void listReturn()
    {
        QFETCH(QString, name);
        // For the empty name, listRow gives -1, which leaves no current row.
        m_list->setCurrentRow(listRow(name));
        // The spies are created after the row is set, so they count only what the key press emits,
        // not the selection change made here.
        QSignalSpy codes(m_list, &BoxListWidget::signal_right_menu_func_triggered);
        QSignalSpy selected(m_list, &BoxListWidget::signal_item_selected);
        QSignalSpy changed(m_list, &BoxListWidget::signal_selected_item_changed);
        QTest::keyClick(m_list, Qt::Key_Return);
        // Return with no current row emits no action code. Instead it announces the lack of
        // selection: false for item-selected and -1 for the changed row.
        if (name.isEmpty()) {
            QCOMPARE(codes.count(), 0);
            QCOMPARE(selected.count(), 1);
            QCOMPARE(selected.at(0).at(0).toBool(), false);
            QCOMPARE(changed.at(0).at(0).toInt(), -1);
        } else {
            QCOMPARE(codes.count(), 1);
            QCOMPARE(codes.at(0).at(0).toInt(), expectedEnterCode(name));
            // Return must keep the current box, not change it.
            QCOMPARE(m_list->currentBox().strName, name);
        }
        // Return never hands a folder to the desktop, not even for the plain or unlocked box.
        QVERIFY(m_probe->openedUrls.isEmpty());
    }

    void tableReturn_data() { addNames(); }
    void tableReturn()
    {
        QFETCH(QString, name);
        // With no name the current index stays invalid, as init left it.
        if (!name.isEmpty())
            m_table->setCurrentIndex(m_model->index(tableRow(name), 0));
        QSignalSpy codes(m_table, &BoxTableView::signal_right_menu_func_triggered);
        QSignalSpy announced(m_table, &BoxTableView::signal_index_selected);
        // Keypad Enter, as opposed to the main Return key tested on the list; both are expected to
        // act the same.
        QTest::keyClick(m_table, Qt::Key_Enter, Qt::KeypadModifier);
        if (name.isEmpty()) {
            QCOMPARE(codes.count(), 0);
            QCOMPARE(announced.count(), 1);
            QVERIFY(!announced.at(0).at(0).toModelIndex().isValid());
        } else {
            QCOMPARE(codes.count(), 1);
            QCOMPARE(codes.at(0).at(0).toInt(), expectedEnterCode(name));
            // With a row current, Enter only triggers the action and does not re-announce the
            // index.
            QCOMPARE(announced.count(), 0);
        }
    }

    // Other keys move the row and report it.
    void arrowKeysReportTheNewRow()
    {
        // Starting from row 0, Right moves to the next icon in icon mode. The spy is made after
        // setCurrentRow, so only the key's change is counted.
        m_list->setCurrentRow(0);
        QSignalSpy changed(m_list, &BoxListWidget::signal_selected_item_changed);
        QTest::keyClick(m_list, Qt::Key_Right);
        QCOMPARE(m_list->currentRow(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);

        // Same check for the table, where Down moves to row 1 and the new index is announced once.
        m_table->setCurrentIndex(m_model->index(0, 0));
        QSignalSpy announced(m_table, &BoxTableView::signal_index_selected);
        QTest::keyClick(m_table, Qt::Key_Down);
        QCOMPARE(m_table->currentIndex().row(), 1);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.at(0).at(0).toModelIndex().row(), 1);
    }

    void listDoubleClick_data() { addNames(); }
    void listDoubleClick()
    {
        QFETCH(QString, name);
        QSignalSpy mount(m_list, &BoxListWidget::signal_mount_box_triggered);
        // The point is either an icon centre or empty space; checkDoubleClick decides what the
        // outcome must be for each name.
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, listPoint(name));
        checkDoubleClick(name, mount);
    }

    void tableDoubleClick_data() { addNames(); }
    void tableDoubleClick()
    {
        QFETCH(QString, name);
        QSignalSpy mount(m_table, &BoxTableView::signal_mount_box_triggered);
        QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, tablePoint(name));
        checkDoubleClick(name, mount);
    }

    void listRightClick_data() { addNames(); }
    void listRightClick()
    {
        QFETCH(QString, name);
        QSignalSpy selected(m_list, &BoxListWidget::signal_item_selected);
        QSignalSpy changed(m_list, &BoxListWidget::signal_selected_item_changed);
        // Catching starts before the press, so any menu the right click opens is recorded in the
        // probe instead of being left open.
        m_probe->catchNextMenu();
        QTest::mousePress(m_list->viewport(), Qt::RightButton, {}, listPoint(name));
        QTest::mouseRelease(m_list->viewport(), Qt::RightButton, {}, listPoint(name));
        m_probe->stopCatching();

        QCOMPARE(changed.count(), 1);
        // The expected argument is 1 for every box and -1 for a click on empty space.
        QCOMPARE(changed.at(0).at(0).toInt(), name.isEmpty() ? -1 : 1);
        QCOMPARE(selected.at(0).at(0).toBool(), !name.isEmpty());
        QCOMPARE(m_probe->menuShown, !name.isEmpty());
        if (!name.isEmpty()) {
            QCOMPARE(m_list->currentBox().strName, name);
            QCOMPARE(m_probe->menuTexts, expectedMenu(name));
        } else {
            // A right click on empty space clears the current row.
            QCOMPARE(m_list->currentRow(), -1);
        }
    }

    void tableRightClick_data() { addNames(); }
    void tableRightClick()
    {
        QFETCH(QString, name);
        QSignalSpy announced(m_table, &BoxTableView::signal_index_selected);
        // One position serves the press, the release and the context-menu event, so all three
        // refer to the same row.
        const QPoint pos = tablePoint(name);
        QTest::mousePress(m_table->viewport(), Qt::RightButton, {}, pos);
        QTest::mouseRelease(m_table->viewport(), Qt::RightButton, {}, pos);
        QCOMPARE(announced.count(), 1);
        // The press announces the index under the pointer; in empty space this is an invalid
        // index, whose row() is -1.
        QCOMPARE(announced.at(0).at(0).toModelIndex().row(), name.isEmpty() ? -1 : tableRow(name));

        // The window system follows a right press with a context-menu event.
        m_probe->catchNextMenu();
        // QTest cannot produce context-menu events, so one is built by hand, with the
        // viewport-local and the mapped global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_table->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(m_table->viewport(), &event);
        m_probe->stopCatching();
        QCOMPARE(m_probe->menuShown, !name.isEmpty());
        if (!name.isEmpty())
            QCOMPARE(m_probe->menuTexts, expectedMenu(name));
        else
            QVERIFY(!m_table->currentIndex().isValid());
    }

    // A box locked elsewhere after the list was read: a double click must
    // ask for the password, never open the locked folder as it is.
    void doubleClickReadsTheStateAgain_data()
    {
        // The same scenario runs once against each view.
        QTest::addColumn<bool>("table");
        QTest::newRow("icon list") << false;
        QTest::newRow("table") << true;
    }
    void doubleClickReadsTheStateAgain()
    {
        QFETCH(bool, table);
        // Precondition: the model still records openbox as mounted.
        QCOMPARE(boxNamed("openbox").nMounted, 1);
        // Unmounts through the library directly, without either view knowing. Their loaded data
        // still says mounted.
        QCOMPARE(box_crypto_umount("openbox"), 0);
        const QByteArray pass = BoxFixture::password().toUtf8();
        // The guard remounts openbox with the fixture password however the test ends, including an
        // early return from a failed QCOMPARE, so later tests find it unlocked again.
        auto relock = qScopeGuard([&] { box_crypto_mount("openbox", pass.constData(), pass.size()); });

        QSignalSpy listMount(m_list, &BoxListWidget::signal_mount_box_triggered);
        QSignalSpy tableMount(m_table, &BoxTableView::signal_mount_box_triggered);
        if (table)
            QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, tablePoint("openbox"));
        else
            QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, listPoint("openbox"));
        QVERIFY(m_probe->openedUrls.isEmpty());
        // Only the spy of the view that was clicked is checked.
        QSignalSpy &mount = table ? tableMount : listMount;
        QCOMPARE(mount.count(), 1);
        const BoxItem box = mount.at(0).at(0).value<BoxItem>();
        QCOMPARE(box.strName, QStringLiteral("openbox"));
        // The emitted BoxItem must carry the state read at click time (locked), not the stale
        // mounted state held by the view.
        QVERIFY(box.isLocked());
    }

    // The marker for the file manager lives in /tmp, where anybody can plant
    // a link at its name beforehand.
    void markerIgnoresPlantedLink()
    {
        // A victim file with known content lives in a private temporary folder, so the test can
        // detect any write made through the link.
        QTemporaryDir dir;
        const QString victim = dir.filePath("victim");
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("precious");
        v.close();
        // Any existing marker is removed first, because symlink fails when its target name already
        // exists.
        const QByteArray marker = BoxOpener::markerPath();
        ::unlink(marker.constData());
        QVERIFY(::symlink(QFile::encodeName(victim).constData(), marker.constData()) == 0);

        // Opening plainbox writes the marker. With a link planted at its name, the test then
        // requires a regular file at the marker path and an untouched victim.
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, listPoint("plainbox"));
        QCOMPARE(m_probe->openedUrls.size(), 1);
        struct stat st;
        // lstat rather than stat, so the marker path itself is examined and a symlink would not be
        // followed to its target.
        QCOMPARE(::lstat(marker.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("precious"));
    }

    // Without a handler for directories the desktop refuses; the marker must
    // not stay behind to mislead the file manager later.
    void refusedOpenRemovesTheMarker()
    {
        // An empty temporary folder becomes the whole PATH, so no desktop opener can be found.
        QTemporaryDir bin;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        // With the probe's handler removed, QDesktopServices goes to the desktop and fails. Both
        // PATH and the handler are restored before any comparison can return early.
        QDesktopServices::unsetUrlHandler("file");
        const QByteArray marker = BoxOpener::markerPath();
        const int res = BoxOpener::open(boxNamed("plainbox").strPath);
        QDesktopServices::setUrlHandler("file", m_probe, "openUrl");
        qputenv("PATH", path);
        // -2 is the result expected from BoxOpener::open when the desktop refuses the folder.
        QCOMPARE(res, -2);
        struct stat st;
        // lstat returning -1 means nothing is left at the marker path, not even a link.
        QCOMPARE(::lstat(marker.constData(), &st), -1);
    }

    void markerPathUsesTheHomeName()
    {
        const QString home = QDir::homePath();
        // The marker path is /tmp/ followed by the last part of the home path and "boxpath"; for
        // example, home /home/tester gives /tmp/testerboxpath.
        QCOMPARE(BoxOpener::markerPath(), QFile::encodeName("/tmp/" + QFileInfo(home).fileName() + "boxpath"));
        // A path that does not exist yields -1 and nothing reaches the desktop.
        QCOMPARE(BoxOpener::open(QStringLiteral("/nonexistent/box")), -1);
        QVERIFY(m_probe->openedUrls.isEmpty());
    }

    void listIconScale_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QSize>("hint");
        // Worked values: below 16 the list mode uses an icon of value+16 (0 gives 16, 10 gives
        // 26). From 16 up, icon mode uses value+24 (16 gives 40, 100 gives 124), with a size hint
        // of icon+30 by icon+40 (40 gives 70x80).
        QTest::newRow("smallest") << 0 << int(QListView::ListMode) << 16 << QSize();
        QTest::newRow("list below 16") << 10 << int(QListView::ListMode) << 26 << QSize();
        QTest::newRow("icons from 16") << 16 << int(QListView::IconMode) << 40 << QSize(70, 80);
        QTest::newRow("large icons") << 60 << int(QListView::IconMode) << 84 << QSize(114, 124);
        QTest::newRow("largest") << 100 << int(QListView::IconMode) << 124 << QSize(154, 164);
    }
    void listIconScale()
    {
        QFETCH(int, value);
        QFETCH(int, mode);
        QFETCH(int, icon);
        QFETCH(QSize, hint);
        m_list->setIconScale(value);
        QCOMPARE(int(m_list->viewMode()), mode);
        QCOMPARE(m_list->iconSize(), QSize(icon, icon));
        // Static movement in both modes, so the user cannot drag icons out of the layout.
        QCOMPARE(m_list->movement(), QListView::Static);
        // List-mode rows carry an invalid expected hint, and their size hint is not checked.
        if (hint.isValid()) {
            for (int i = 0; i < m_list->count(); ++i)
                QCOMPARE(m_list->item(i)->sizeHint(), hint);
        }
        // Drawn at the size asked for: an image smaller than that would stay
        // small while the slider only widened the spacing.
        for (int i = 0; i < m_list->count(); ++i)
            QCOMPARE(m_list->item(i)->icon().actualSize(m_list->windowHandle(), m_list->iconSize()),
                     m_list->iconSize());
        // Scale 24 puts the shared list back in icon mode with 48-pixel icons (size hint 78x88)
        // for the tests that follow.
        m_list->setIconScale(24);
    }

    // The icon page's buttons follow the selection: "Setting" only for an
    // encrypted box.
    void iconPageButtons_data() { addNames(); }
    void iconPageButtons()
    {
        QFETCH(QString, name);
        // A page of its own with its own list widget, independent of m_list and its selection.
        PrivateBoxListWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Buttons are found by object name; lockBtn is the button the test calls "Setting".
        auto *del = page.findChild<QPushButton *>("deleteBtn");
        auto *setting = page.findChild<QPushButton *>("lockBtn");
        auto *add = page.findChild<QPushButton *>("newBtn");
        // All three buttons must exist, and delete starts disabled because nothing is selected
        // yet.
        QVERIFY(del && setting && add);
        QVERIFY(!del->isEnabled());

        BoxListWidget *list = page.listWidget();
        // Same choice of point as listPoint, searched in the page's own list: an icon centre, or
        // the empty corner for the empty name.
        QPoint pos(list->viewport()->width() - 4, list->viewport()->height() - 4);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name)
                pos = list->visualItemRect(list->item(i)).center();
        QSignalSpy changed(&page, &PrivateBoxListWidget::signal_selected_item_changed);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
        // Exactly one change per click, whether on an icon or in empty space.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page.currentBox().strName, name);
        QVERIFY(add->isEnabled());
        // Delete is enabled whenever a box is selected, and add is enabled regardless.
        QCOMPARE(del->isEnabled(), !name.isEmpty());
        // The setting button is enabled only for the two encrypted boxes, locked or not.
        QCOMPARE(setting->isEnabled(), name == "lockedbox" || name == "openbox");

        // Clearing the selection empties the current box and disables delete again.
        page.clearBoxSelection();
        QVERIFY(!del->isEnabled());
        QCOMPARE(page.currentBox().strName, QString());

        // After this reload the first item is current and delete is enabled.
        page.reloadBoxes(true);
        QCOMPARE(page.currentBox().strName, list->item(0)->text());
        QVERIFY(del->isEnabled());
    }

private:
    // Three outcomes of a double click: nothing for empty space, a mount request for the locked
    // box, and a desktop open for the plain and unlocked boxes.
    void checkDoubleClick(const QString &name, QSignalSpy &mount)
    {
        if (name.isEmpty()) {
            QCOMPARE(mount.count(), 0);
            QVERIFY(m_probe->openedUrls.isEmpty());
        } else if (name == "lockedbox") {
            QCOMPARE(mount.count(), 1);
            const BoxItem box = mount.at(0).at(0).value<BoxItem>();
            QCOMPARE(box.strName, name);
            QCOMPARE(box.nEncrypted, 1);
            QVERIFY(m_probe->openedUrls.isEmpty());
        } else {
            QCOMPARE(mount.count(), 0);
            // Exactly one URL reaches the desktop: the box's own folder as a local-file URL.
            QCOMPARE(m_probe->openedUrls, QList<QUrl>{QUrl::fromLocalFile(boxNamed(name).strPath)});
            // The desktop took it: the marker stays for the file manager.
            struct stat st;
            // Checked with lstat, so the marker must be a real regular file and not a link.
            QCOMPARE(::lstat(BoxOpener::markerPath().constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode));
        }
    }

    // QCOMPARE compares whole lists, so order matters. Lock appears only for the unlocked
    // encrypted box, Password setting for both encrypted boxes, and the plain box gets only the
    // three common entries.
    static QStringList expectedMenu(const QString &name)
    {
        if (name == "lockedbox")
            return {"Open", "Password setting", "Delete", "Rename"};
        if (name == "openbox")
            return {"Open", "Lock", "Password setting", "Delete", "Rename"};
        return {"Open", "Delete", "Rename"};
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets and windows here need.
QTEST_MAIN(TestBoxViews)
#include "tst_boxviews.moc"
