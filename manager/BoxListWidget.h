// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxItem.h"

#include <QList>
#include <QListWidget>

class RightButtonMenu;

// The boxes as icons, newest first. Keeps one BoxItem per row.
class BoxListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit BoxListWidget(QWidget *parent = nullptr);

    // Reads the list again. With `selectFirst` the newest box becomes current,
    // otherwise the box that was current stays so. A failing read keeps the
    // list as it is.
    void reloadBoxes(bool selectFirst);
    BoxItem currentBox() const;
    int boxCount() const;
    void clearBoxSelection(bool state = false);
    void setIconScale(int value);

    RightButtonMenu *menu() const { return m_menu; }

Q_SIGNALS:
    void signal_right_menu_func_triggered(int func);
    void signal_item_selected(bool state);
    void signal_mount_box_triggered(BoxItem box);
    void signal_selected_item_changed(int state);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void keepStatic();

    RightButtonMenu *m_menu;
    QList<BoxItem> m_boxes;
};
