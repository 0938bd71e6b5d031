// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxItem.h"
#include "Watcher.h"

#include <QWidget>

class BoxListWidget;
class QPushButton;

// The icon page: a tool row with "New", "Delete" and "Setting" over the
// icon list.
class PrivateBoxListWidget : public QWidget, public Watcher
{
    Q_OBJECT
public:
    explicit PrivateBoxListWidget(QWidget *parent = nullptr);

    // Asks the list to select its first box when selectFirst is true, then sets the buttons from
    // whichever row is current.
    void reloadBoxes(bool selectFirst);
    BoxItem currentBox() const;
    int boxCount() const;
    void clearBoxSelection();
    // Sets the buttons as if the list's selection were hasSelection. Setting still depends on the
    // current box being encrypted.
    void updateToolButtons(bool hasSelection);
    void setIconScale(int value);

    BoxListWidget *listWidget() const { return m_list; }

Q_SIGNALS:
    void signal_newBtnClicked(bool checked);
    void signal_delBtnClicked(bool checked);
    void signal_lockedBtnClicked(bool checked);
    void signal_sharedBtnClicked(bool checked);
    void signal_right_menu_func_triggered(int func);
    // Carries the list's selection state as it is, not a row number.
    void signal_selected_item_changed(int state);
    void signal_mount_box_triggered(BoxItem box);

public Q_SLOTS:
    void slot_expandBtnClicked();
    void slot_selectedItem(bool state);

private:
    QPushButton *m_newBtn;
    QPushButton *m_deleteBtn;
    QPushButton *m_lockBtn;
    BoxListWidget *m_list;
};
