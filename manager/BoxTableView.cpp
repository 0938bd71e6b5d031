// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxTableView.h"

#include "BoxListReader.h"
#include "BoxOpener.h"
#include "BoxTableModel.h"
#include "RightButtonMenu.h"

#include <QAbstractProxyModel>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

// The menu is a child of the view, so Qt deletes it with the view; the function it reports goes
// out unchanged through the view's own signal.
BoxTableView::BoxTableView(QWidget *parent)
    : QTableView(parent)
    , m_menu(new RightButtonMenu(this))
{
    setMouseTracking(true);
    // With a custom policy Qt emits customContextMenuRequested with a viewport position, and the
    // slot connected below turns that position into a row.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(40, 40));
    connect(this, &QWidget::customContextMenuRequested, this, &BoxTableView::slot_custom_context_menu);
    connect(m_menu, &RightButtonMenu::signal_right_menu_func_triggered,
            this, &BoxTableView::signal_right_menu_func_triggered);
}

// Maps a view row to its box. Through a proxy the row is mapped to the source first, because the
// numbering differs once rows are hidden: with the first two rows filtered out, view row 0 is
// source row 2. With no model, a source that is not a BoxTableModel, or a row out of range, the
// result is a default BoxItem.
BoxItem BoxTableView::boxAt(int row) const
{
    // The table page shows the boxes through its search filter.
    QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    const QAbstractItemModel *source = model();
    if (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source)) {
        index = proxy->mapToSource(index);
        source = proxy->sourceModel();
    }
    const auto *boxes = qobject_cast<const BoxTableModel *>(source);
    return boxes && index.isValid() ? boxes->itemAt(index.row()) : BoxItem();
}

void BoxTableView::slot_custom_context_menu(QPoint pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    const BoxItem box = boxAt(index.row());
    if (box.strName.isEmpty())
        return;
    m_menu->updateForBox(box);
    // pos is relative to the viewport, but exec needs a global position, so the pointer's position
    // is used.
    m_menu->exec(QCursor::pos());
}

void BoxTableView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::RightButton) {
        Q_EMIT signal_index_selected(index);
        setCurrentIndex(index);
    } else {
        setCurrentIndex(index);
        Q_EMIT signal_index_selected(index);
    }
    QTableView::mouseMoveEvent(event);
}

// Drops every move event, so moving with a button held never drags a selection.
void BoxTableView::mouseMoveEvent(QMouseEvent *)
{
}

void BoxTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    BoxItem box = boxAt(index.row());
    // The list may be older than a lock made elsewhere: never open a locked
    // folder as if it were unlocked.
    if (!BoxListReader::refresh(box))
        return;
    if (box.isLocked())
        Q_EMIT signal_mount_box_triggered(box);
    else
        BoxOpener::open(box.strPath);
}

// Return or Enter on the current row acts like the matching menu entry (Unlock for a locked box,
// Open otherwise) and is not passed on. Other keys go to QTableView first, and the row they make
// current is then announced.
void BoxTableView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && current.isValid()) {
        Q_EMIT signal_right_menu_func_triggered(boxAt(current.row()).isLocked() ? RightButtonMenu::Unlock : RightButtonMenu::Open);
        return;
    }
    QTableView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    Q_EMIT signal_index_selected(now);
    setCurrentIndex(now);
}

void BoxTableView::leaveEvent(QEvent *event)
{
    Q_EMIT signal_index_hovered(QModelIndex());
    QTableView::leaveEvent(event);
}
