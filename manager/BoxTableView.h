// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxItem.h"

#include <QTableView>

class BoxTableModel;
class RightButtonMenu;

// The table of boxes. A press only makes the row under the pointer current
// (it never starts a drag selection); double click or Return opens a box.
class BoxTableView : public QTableView
{
    Q_OBJECT
public:
    explicit BoxTableView(QWidget *parent = nullptr);

    RightButtonMenu *menu() const { return m_menu; }

Q_SIGNALS:
    void signal_index_hovered(QModelIndex index);
    void signal_index_selected(QModelIndex index);
    void signal_right_menu_func_triggered(int func);
    void signal_mount_box_triggered(BoxItem box);

public Q_SLOTS:
    void slot_custom_context_menu(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    BoxItem boxAt(int row) const;

    RightButtonMenu *m_menu;
};
