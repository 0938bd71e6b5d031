// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxItem.h"
#include "Watcher.h"

#include <QModelIndex>
#include <QWidget>

class BoxFilterModel;
class BoxTableModel;
class BoxTableView;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The table page: a tool row with a search field, the table of boxes, and
// an empty state when there is no box.
class BoxTableWidget : public QWidget, public Watcher
{
    Q_OBJECT
public:
    explicit BoxTableWidget(QWidget *parent = nullptr);

    // Reads the list again. Afterwards no row is current: the caller decides
    // what to select.
    void reloadBoxes();
    // Rows are those the view shows: the search may hide some of the model's.
    // 0 and the current row's box in `box`, or -1 when no row is current.
    int selectedBox(BoxItem &box) const;
    BoxItem boxAt(int row) const;
    int boxCount() const;
    // Makes the user's own box `name` current and announces it.
    void selectBoxByName(const QString &name);
    // Makes the page report that nothing is selected.
    void announceNoSelection();
    void setIconScale(int value);

    BoxTableView *tableView() const { return m_view; }
    BoxTableModel *model() const { return m_model; }

Q_SIGNALS:
    void signal_newBtnClicked(bool checked);
    void signal_delBtnClicked(bool checked);
    void signal_lockedBtnClicked(bool checked);
    void signal_sharedBtnClicked(bool checked);
    void signal_right_menu_func_triggered(int func);
    void signal_selected_item_changed(int row);
    void signal_mount_box_triggered(BoxItem box);

public Q_SLOTS:
    void slot_selected_index_changed(QModelIndex index);
    void slot_section_clicked(int section);
    void slot_firstTableWidget(bool state);
    void slot_resetTableWidget(bool state);

private:
    void resort();
    void applySearch(const QString &text);
    void showTableOrEmptyState();
    // Between the model's rows and the rows the view shows.
    QModelIndex viewIndexOfRow(int modelRow) const;
    int modelRow(int viewRow) const;

    BoxTableModel *m_model;
    BoxFilterModel *m_filter;
    BoxTableView *m_view;
    QLineEdit *m_search;
    QPushButton *m_newBtn;
    QPushButton *m_deleteBtn;
    QPushButton *m_lockBtn;
    QStackedWidget *m_stack;
    QWidget *m_tablePage;
    QWidget *m_emptyPage;
    QLabel *m_emptyText = nullptr;
};
