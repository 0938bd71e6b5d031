// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxListWidget.h"

#include "BoxListReader.h"
#include "BoxOpener.h"
#include "PlainToolTip.h"
#include "RightButtonMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>

BoxListWidget::BoxListWidget(QWidget *parent)
    : QListWidget(parent)
    , m_menu(new RightButtonMenu(this))
{
    setFrameShape(QFrame::NoFrame);
    setViewMode(QListView::IconMode);
    setIconSize(QSize(48, 48));
    keepStatic();
    connect(m_menu, &RightButtonMenu::signal_right_menu_func_triggered,
            this, &BoxListWidget::signal_right_menu_func_triggered);
}

void BoxListWidget::keepStatic()
{
    // setViewMode() switches movement back to Free; boxes are never dragged.
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setDragEnabled(false);
}

void BoxListWidget::reloadBoxes(bool selectFirst)
{
    const BoxItem previous = currentBox();

    BoxListReader reader;
    if (!reader.load(0, 0, 0))
        return;

    // One icon per state rather than a theme lookup per box, and the rows
    // handed over in one go: a list of a thousand boxes is rebuilt at once.
    QIcon icons[4];
    for (int key = 0; key < 4; ++key)
        icons[key] = BoxItem::stateIcon(key);
    const QSize hint(iconSize().width() + 30, iconSize().height() + 40);
    setUpdatesEnabled(false);
    clear();
    m_boxes = reader.items;
    for (const BoxItem &box : qAsConst(m_boxes)) {
        auto *item = new QListWidgetItem(icons[box.stateKey() & 3], box.strName);
        item->setToolTip(plainToolTip(box.strName));
        item->setSizeHint(hint);
        addItem(item);
    }
    setUpdatesEnabled(true);
    setSpacing(12);
    setContentsMargins(7, 0, 0, 0);

    int row = -1;
    if (selectFirst) {
        row = m_boxes.isEmpty() ? -1 : 0;
    } else if (!previous.strName.isEmpty()) {
        for (int i = 0; i < m_boxes.size(); ++i) {
            if (m_boxes.at(i).strName == previous.strName && m_boxes.at(i).strExtra == previous.strExtra) {
                row = i;
                break;
            }
        }
    }
    setCurrentRow(row);
}

BoxItem BoxListWidget::currentBox() const
{
    const int row = currentRow();
    return row >= 0 && row < m_boxes.size() ? m_boxes.at(row) : BoxItem();
}

int BoxListWidget::boxCount() const
{
    return m_boxes.size();
}

void BoxListWidget::clearBoxSelection(bool)
{
    // Clearing the current row too: a box that no longer looks selected must
    // not be the one that Return or the main window's actions work on.
    clearSelection();
    setCurrentRow(-1);
    Q_EMIT signal_item_selected(false);
}

void BoxListWidget::setIconScale(int value)
{
    if (value < 16) {
        setIconSize(QSize(value + 16, value + 16));
        setViewMode(QListView::ListMode);
    } else {
        setIconSize(QSize(value + 24, value + 24));
        setViewMode(QListView::IconMode);
        const QSize hint(value + 54, value + 64);
        for (int i = 0; i < count(); ++i)
            item(i)->setSizeHint(hint);
    }
    keepStatic();
}

void BoxListWidget::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    setCurrentIndex(index);
    const int row = index.isValid() ? index.row() : -1;
    Q_EMIT signal_item_selected(row != -1);
    Q_EMIT signal_selected_item_changed(row == -1 ? -1 : 1);
    if (event->button() == Qt::RightButton && row >= 0 && row < m_boxes.size()) {
        m_menu->updateForBox(m_boxes.at(row));
        m_menu->exec(event->globalPos());
    }
    QListWidget::mouseMoveEvent(event);
}

void BoxListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || index.row() >= m_boxes.size())
        return;
    BoxItem box = m_boxes.at(index.row());
    // The list may be older than a lock made elsewhere: never open a locked
    // folder as if it were unlocked.
    if (!BoxListReader::refresh(box))
        return;
    if (box.isLocked())
        Q_EMIT signal_mount_box_triggered(box);
    else
        BoxOpener::open(box.strPath);
}

void BoxListWidget::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentRow() >= 0) {
        Q_EMIT signal_right_menu_func_triggered(currentBox().isLocked() ? RightButtonMenu::Unlock : RightButtonMenu::Open);
        return;
    }
    QListWidget::keyPressEvent(event);
    // Report what the key left behind: an arrow key can make a row current
    // where there was none.
    const bool selected = currentRow() >= 0;
    Q_EMIT signal_item_selected(selected);
    Q_EMIT signal_selected_item_changed(selected ? 1 : -1);
}
