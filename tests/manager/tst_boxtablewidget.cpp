// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "BoxFixture.h"
#include "BoxTableModel.h"
#include "BoxTableView.h"
#include "BoxTableWidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

// Works on real boxes in the throwaway HOME. emptyState needs none, makeBoxes creates three, and
// every later test relies on those three, so the order of declaration is part of the test.
class TestBoxTableWidget : public QObject
{
    Q_OBJECT

    struct Form
    {
        // Looks up the page's children by object name. Any name that is not found leaves a null
        // pointer, which complete() reports.
        explicit Form(BoxTableWidget &page)
            : view(page.findChild<BoxTableView *>("tableView"))
            , stack(page.findChild<QStackedWidget *>("stackedWidget"))
            , search(page.findChild<QLineEdit *>("search_lineEdit"))
            , newBtn(page.findChild<QPushButton *>("newBtn"))
            , deleteBtn(page.findChild<QPushButton *>("deleteBtn"))
            , lockBtn(page.findChild<QPushButton *>("lockBtn"))
        {
        }
        bool complete() const { return view && stack && search && newBtn && deleteBtn && lockBtn; }
        // Dereferences the stack's current widget, so it is only valid once complete() has held.
        QString page() const { return stack->currentWidget()->objectName(); }
        BoxTableView *view;
        QStackedWidget *stack;
        QLineEdit *search;
        QPushButton *newBtn;
        QPushButton *deleteBtn;
        QPushButton *lockBtn;
    };

    // Lists all boxes in the page's current sort order, read through boxCount and boxAt; the
    // search filter does not shrink this list.
    static QStringList names(const BoxTableWidget &page)
    {
        QStringList n;
        for (int row = 0; row < page.boxCount(); ++row)
            n << page.boxAt(row).strName;
        return n;
    }

    // Lists the rows the view shows, read from the view's own model, so only boxes the search
    // keeps appear.
    static QStringList visibleNames(const Form &form)
    {
        QStringList n;
        const QAbstractItemModel *m = form.view->model();
        for (int row = 0; row < m->rowCount(); ++row)
            n << m->index(row, 0).data().toString();
        return n;
    }

private Q_SLOTS:
    // Declared first so that it runs while the throwaway HOME has no box.
    void emptyState()
    {
        BoxTableWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Form form(page);
        QVERIFY(form.complete());
        page.reloadBoxes();
        // With no box, the stack shows page_4 instead of the table page, page_3.
        QCOMPARE(form.page(), QStringLiteral("page_4"));
        QCOMPARE(page.boxCount(), 0);

        // slot_firstTableWidget(true) hides the header, the search field, and the new and delete
        // buttons while lockBtn stays visible. slot_resetTableWidget(true) shows those four again.
        page.slot_firstTableWidget(true);
        QVERIFY(form.view->horizontalHeader()->isHidden());
        QVERIFY(form.search->isHidden());
        QVERIFY(form.newBtn->isHidden());
        QVERIFY(form.deleteBtn->isHidden());
        QVERIFY(!form.lockBtn->isHidden());
        page.slot_resetTableWidget(true);
        QVERIFY(!form.view->horizontalHeader()->isHidden());
        QVERIFY(!form.search->isHidden());
        QVERIFY(!form.newBtn->isHidden());
        QVERIFY(!form.deleteBtn->isHidden());

        QSignalSpy newClicked(&page, &BoxTableWidget::signal_newBtnClicked);
        // The create button on the empty page emits the same signal as newBtn.
        QTest::mouseClick(page.findChild<QPushButton *>("createBtn"), Qt::LeftButton);
        QCOMPARE(newClicked.count(), 1);
    }

    void makeBoxes()
    {
        // Each box is created one second after the previous one: bravo is the oldest, alpha comes
        // next and is the only encrypted one, and charlie is the newest.
        QVERIFY(BoxFixture::createPlain("bravo"));
        BoxFixture::nextSecond();
        QVERIFY(BoxFixture::createEncrypted("alpha", false));
        BoxFixture::nextSecond();
        QVERIFY(BoxFixture::createPlain("charlie"));
    }

    void newestFirstAndHeaderClicks()
    {
        BoxTableWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Form form(page);
        page.reloadBoxes();
        QCOMPARE(form.page(), QStringLiteral("page_3"));
        // Boxes load newest first, so charlie leads.
        QCOMPARE(names(page).first(), QStringLiteral("charlie"));

        QSignalSpy changed(&page, &BoxTableWidget::signal_selected_item_changed);
        QHeaderView *header = form.view->horizontalHeader();
        // A point 10 px into the Name section, halfway down the header.
        const QPoint nameHeader(header->sectionViewportPosition(0) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        // A first click on "Name" lists the names from Z to A.
        QCOMPARE(names(page), (QStringList{"charlie", "bravo", "alpha"}));
        // The header click also clears the current row and announces -1.
        QCOMPARE(changed.last().at(0).toInt(), -1);
        QVERIFY(!form.view->currentIndex().isValid());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        // A second click turns the order round, to A to Z.
        QCOMPARE(names(page), (QStringList{"alpha", "bravo", "charlie"}));

        // The order survives a reload.
        page.reloadBoxes();
        QCOMPARE(names(page), (QStringList{"alpha", "bravo", "charlie"}));
    }

    void selectBoxByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lockEnabled");
        QTest::newRow("plain") << "bravo" << false;
        // Only the encrypted alpha enables lockBtn; deleteBtn is enabled for either box.
        QTest::newRow("encrypted") << "alpha" << true;
    }
    void selectBoxByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, lockEnabled);
        BoxTableWidget page;
        Form form(page);
        page.reloadBoxes();

        QSignalSpy changed(&page, &BoxTableWidget::signal_selected_item_changed);
        QSignalSpy clicked(form.view, &QAbstractItemView::clicked);
        // One call emits signal_selected_item_changed once, with the box's row in the page's
        // order, and emits the view's clicked once. selectedBox then returns 0 and fills in box.
        page.selectBoxByName(name);
        BoxItem box;
        QCOMPARE(page.selectedBox(box), 0);
        QCOMPARE(box.strName, name);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page.boxAt(changed.at(0).at(0).toInt()).strName, name);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(form.deleteBtn->isEnabled());
        QCOMPARE(form.lockBtn->isEnabled(), lockEnabled);

        // Not a box of this user: nothing changes.
        page.selectBoxByName("no-such-box");
        QCOMPARE(page.selectedBox(box), 0);
        QCOMPARE(box.strName, name);
        QCOMPARE(changed.count(), 1);
    }

    // Typing into the search field keeps the rows whose name contains the
    // text, case ignored, in the order the header shows.
    void searchFiltersByName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // The expected lists keep the newest-first load order: charlie, alpha, bravo.
        QTest::newRow("nothing typed") << "" << QStringList{"charlie", "alpha", "bravo"};
        QTest::newRow("common letter") << "a" << QStringList{"charlie", "alpha", "bravo"};
        QTest::newRow("case ignored") << "BR" << QStringList{"bravo"};
        QTest::newRow("inside the name") << "arl" << QStringList{"charlie"};
        QTest::newRow("no match") << "zulu" << QStringList();
        // "<b>" is searched as plain text and matches no name.
        QTest::newRow("markup taken literally") << "<b>" << QStringList();
    }
    void searchFiltersByName()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        BoxTableWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Form form(page);
        page.reloadBoxes();
        QTest::keyClicks(form.search, text);
        QCOMPARE(visibleNames(form), shown);
        // An empty result swaps in page_4, whose label then reports the empty search; any match
        // keeps page_3.
        QCOMPARE(form.page(), shown.isEmpty() ? QStringLiteral("page_4") : QStringLiteral("page_3"));
        if (shown.isEmpty())
            QCOMPARE(page.findChild<QLabel *>("label_3")->text(), QStringLiteral("No Dazi Dade matches the search."));
        // Every box still counts, and a cleared search shows them all.
        QCOMPARE(page.boxCount(), 3);
        form.search->clear();
        QCOMPARE(visibleNames(form), (QStringList{"charlie", "alpha", "bravo"}));
        QCOMPARE(form.page(), QStringLiteral("page_3"));
    }

    void searchKeepsSortingAndSelection()
    {
        BoxTableWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Form form(page);
        page.reloadBoxes();
        QHeaderView *header = form.view->horizontalHeader();
        const QPoint nameHeader(header->sectionViewportPosition(0) + 10, header->height() / 2);
        // Two clicks on Name give A to Z, and "a" matches all three names, so that order stays.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QTest::keyClicks(form.search, "a");
        QCOMPARE(visibleNames(form), (QStringList{"alpha", "bravo", "charlie"}));
        form.search->clear();

        // A row the search keeps stays selected, and acts on the right box.
        page.selectBoxByName("charlie");
        // With "ch" typed, only charlie is shown, so the clicked row 0 of the filtered view must
        // map back to charlie's row in the page's order.
        QTest::keyClicks(form.search, "ch");
        BoxItem box;
        QCOMPARE(page.selectedBox(box), 0);
        QCOMPARE(box.strName, QStringLiteral("charlie"));
        QSignalSpy changed(&page, &BoxTableWidget::signal_selected_item_changed);
        QTest::mouseClick(form.view->viewport(), Qt::LeftButton, {}, form.view->visualRect(form.view->model()->index(0, 0)).center());
        QCOMPARE(page.boxAt(changed.last().at(0).toInt()).strName, QStringLiteral("charlie"));
        form.search->clear();

        // One the search hides is selected no more.
        page.selectBoxByName("bravo");
        QVERIFY(form.deleteBtn->isEnabled());
        QSignalSpy hidden(&page, &BoxTableWidget::signal_selected_item_changed);
        // Typing "ch" hides bravo. The selection is dropped, deleteBtn is disabled, and one signal
        // announces -1.
        QTest::keyClicks(form.search, "ch");
        QCOMPARE(page.selectedBox(box), -1);
        QVERIFY(!form.deleteBtn->isEnabled());
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(hidden.at(0).at(0).toInt(), -1);

        // Selecting a box by name shows it even when the search hid it.
        page.selectBoxByName("alpha");
        QCOMPARE(page.selectedBox(box), 0);
        QCOMPARE(box.strName, QStringLiteral("alpha"));
        // The search text was cleared to make alpha visible.
        QVERIFY(form.search->text().isEmpty());
    }

    // After every reload the caller chooses the row again.
    void reloadLeavesNoCurrentRow()
    {
        BoxTableWidget page;
        Form form(page);
        page.reloadBoxes();
        page.selectBoxByName("alpha");
        // alpha is encrypted, so lockBtn is enabled before the reload.
        QVERIFY(form.lockBtn->isEnabled());

        QSignalSpy changed(&page, &BoxTableWidget::signal_selected_item_changed);
        page.reloadBoxes();
        BoxItem box;
        // After the reload nothing is current and both buttons are disabled, yet exactly one
        // signal still gives alpha's new row.
        QCOMPARE(page.selectedBox(box), -1);
        QVERIFY(!form.view->currentIndex().isValid());
        QVERIFY(!form.deleteBtn->isEnabled());
        QVERIFY(!form.lockBtn->isEnabled());
        // The box that was selected is announced with its row after the
        // reload, for the status line.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page.boxAt(changed.at(0).at(0).toInt()).strName, QStringLiteral("alpha"));

        // A second reload with nothing selected still leaves no selection.
        page.reloadBoxes();
        QCOMPARE(page.selectedBox(box), -1);

        QSignalSpy none(&page, &BoxTableWidget::signal_selected_item_changed);
        // announceNoSelection emits -1 exactly once.
        page.announceNoSelection();
        QCOMPARE(none.count(), 1);
        QCOMPARE(none.at(0).at(0).toInt(), -1);
    }

    void iconScale_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("rowHeight");
        // The icon size is 16 plus half the value, rounded down, and the row height is the icon
        // size plus 8. Example: 15 gives 16 + 7 = 23 and a row of 31; 100 gives 66 and 74.
        QTest::newRow("smallest") << 0 << 16 << 24;
        QTest::newRow("odd value rounds down") << 15 << 23 << 31;
        QTest::newRow("largest") << 100 << 66 << 74;
    }
    void iconScale()
    {
        QFETCH(int, value);
        QFETCH(int, icon);
        QFETCH(int, rowHeight);
        BoxTableWidget page;
        Form form(page);
        page.reloadBoxes();
        page.setIconScale(value);
        QCOMPARE(form.view->iconSize(), QSize(icon, icon));
        QCOMPARE(form.view->rowHeight(0), rowHeight);
        // Every state's image is drawn at the size asked for.
        const QAbstractItemModel *model = form.view->model();
        // Needs the boxes from makeBoxes, so that at least one state icon exists.
        QVERIFY(model->rowCount() > 0);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QIcon stateIcon = model->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
            // For every row's state icon, actualSize at the view's icon size must equal the full
            // requested size.
            QCOMPARE(stateIcon.actualSize(form.view->iconSize()), QSize(icon, icon));
        }
    }

    // The pointer over a button shows its highlighted icon, unless the
    // button is disabled; leaving restores the normal one.
    void hoverIcons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("hover");
        QTest::newRow("new") << "newBtn" << true << ":/images/newimage/new_16x16.png" << ":/images/image/icon_new_.png";
        QTest::newRow("delete") << "deleteBtn" << true << ":/images/newimage/del_16x16.png"
                                << ":/images/image/icon_delete_blue.png";
        // Only deleteBtn and lockBtn get a disabled row, made by selecting no box; on hover these
        // keep the normal image.
        QTest::newRow("delete, disabled") << "deleteBtn" << false << ":/images/newimage/del_16x16.png"
                                          << ":/images/newimage/del_16x16.png";
        QTest::newRow("setting") << "lockBtn" << true << ":/images/newimage/passwordSet_16x16.png"
                                 << ":/images/image/icon_code_blue.png";
        QTest::newRow("setting, disabled") << "lockBtn" << false << ":/images/newimage/passwordSet_16x16.png"
                                           << ":/images/newimage/passwordSet_16x16.png";
    }
    void hoverIcons()
    {
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        QFETCH(QString, normal);
        QFETCH(QString, hover);
        BoxTableWidget page;
        page.reloadBoxes();
        // Selecting alpha, the encrypted box, enables deleteBtn and lockBtn; without it, both stay
        // disabled.
        if (enabled)
            page.selectBoxByName("alpha");
        auto *btn = page.findChild<QPushButton *>(button);
        QVERIFY(btn);
        QCOMPARE(btn->isEnabled(), enabled);
        // Icons are compared as 16 px images, so two icons count as equal when they draw the same
        // pixels.
        auto look = [btn]() { return btn->icon().pixmap(16).toImage(); };
        auto image = [](const QString &path) { return QIcon(path).pixmap(16).toImage(); };
        QCOMPARE(look(), image(normal));
        // Enter and Leave are sent straight to the button, so no real pointer is needed.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(btn, &enter);
        QCOMPARE(look(), image(hover));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(btn, &leave);
        QCOMPARE(look(), image(normal));
    }

    void buttonsReachTheMainWindow()
    {
        BoxTableWidget page;
        Form form(page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.reloadBoxes();
        // alpha is selected so that deleteBtn and lockBtn are enabled and their clicks reach the
        // signals.
        page.selectBoxByName("alpha");
        QSignalSpy added(&page, &BoxTableWidget::signal_newBtnClicked);
        QSignalSpy deleted(&page, &BoxTableWidget::signal_delBtnClicked);
        QSignalSpy setting(&page, &BoxTableWidget::signal_lockedBtnClicked);
        QTest::mouseClick(form.newBtn, Qt::LeftButton);
        QTest::mouseClick(form.deleteBtn, Qt::LeftButton);
        QTest::mouseClick(form.lockBtn, Qt::LeftButton);
        QCOMPARE(added.count(), 1);
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(setting.count(), 1);
    }

    // Declared last: it changes the desktop's date settings. The page reloads
    // on such a change and keeps the order its header shows.
    void dateSettingChangeKeepsTheOrder()
    {
        BoxTableWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        Form form(page);
        page.reloadBoxes();
        // Descending on Name lists A to Z, as the header-click test showed.
        form.view->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(names(page), (QStringList{"alpha", "bravo", "charlie"}));
        page.selectBoxByName("bravo");

        QProcess gsettings;
        // Only the date format changes here; if gsettings or the schema is missing, the test is
        // skipped.
        gsettings.start("gsettings", {"set", "org.tevu.control-center.panel.plugins", "date", "cn"});
        if (!gsettings.waitForFinished(10000) || gsettings.exitCode() != 0)
            QSKIP("the panel settings schema is not available here");

        // The default times use '-' in their date, so a '/' in the first box's time shows the page
        // has reloaded with the new format. The check is retried for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(page.boxAt(0).strCreateTime.contains(QLatin1Char('/')), 10000);
        // The order survives that reload, but the selection of bravo does not, and deleteBtn
        // becomes disabled.
        QCOMPARE(names(page), (QStringList{"alpha", "bravo", "charlie"}));
        BoxItem box;
        QCOMPARE(page.selectedBox(box), -1);
        QVERIFY(!form.deleteBtn->isEnabled());
    }
};

QTEST_MAIN(TestBoxTableWidget)
#include "tst_boxtablewidget.moc"
