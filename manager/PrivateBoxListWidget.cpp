// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateBoxListWidget.h"

#include "BoxListWidget.h"
#include "ButtonHoverIcon.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Unlike the table page's helper, this one gives every button a minimum size of 96 by 36.
QPushButton *toolButton(QWidget *parent, const char *name, const QString &text)
{
    auto *btn = new QPushButton(text, parent);
    btn->setObjectName(QLatin1String(name));
    btn->setToolTip(text);
    btn->setMinimumSize(96, 36);
    btn->setProperty("isWindowButton", 1);
    btn->setProperty("useIconHighlightEffect", 2);
    return btn;
}

} // namespace

// The list is a child of this widget. Its selection, menu and mount signals are forwarded or drive
// the buttons, and a first reload sets the buttons from what it shows.
PrivateBoxListWidget::PrivateBoxListWidget(QWidget *parent)
    : QWidget(parent)
    , m_list(new BoxListWidget(this))
{
    auto *toolRow = new QWidget(this);
    toolRow->setObjectName(QStringLiteral("PrivateBoxToolBarWidget"));
    auto *title = new QLabel(gtr("My Boxes"), toolRow);
    title->setObjectName(QStringLiteral("titleLabel"));
    m_newBtn = toolButton(toolRow, "newBtn", gtr("New"));
    m_deleteBtn = toolButton(toolRow, "deleteBtn", gtr("Delete"));
    m_lockBtn = toolButton(toolRow, "lockBtn", gtr("Setting"));
    // New is always enabled, so its hover icon needs no enabled check; Delete and Setting keep the
    // normal icon while disabled.
    new ButtonHoverIcon(m_newBtn, QStringLiteral(":/images/image/icon_add.png"),
                        QStringLiteral(":/images/image/icon_new_.png"), false);
    new ButtonHoverIcon(m_deleteBtn, QStringLiteral(":/images/image/icon_delete.png"),
                        QStringLiteral(":/images/image/icon_delete_blue.png"), true);
    new ButtonHoverIcon(m_lockBtn, QStringLiteral(":/images/image/icon_code.png"),
                        QStringLiteral(":/images/image/icon_code_blue.png"), true);

    auto *toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->addWidget(title);
    toolLayout->addStretch(1);
    toolLayout->addWidget(m_newBtn);
    toolLayout->addWidget(m_deleteBtn);
    toolLayout->addWidget(m_lockBtn);

    // The list has a fixed size, so the layout never resizes it with the window.
    m_list->setFixedSize(940, 460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolRow);
    layout->addWidget(m_list);

    connect(m_newBtn, &QPushButton::clicked, this, &PrivateBoxListWidget::signal_newBtnClicked);
    connect(m_deleteBtn, &QPushButton::clicked, this, &PrivateBoxListWidget::signal_delBtnClicked);
    connect(m_lockBtn, &QPushButton::clicked, this, &PrivateBoxListWidget::signal_lockedBtnClicked);
    connect(m_list, &BoxListWidget::signal_right_menu_func_triggered,
            this, &PrivateBoxListWidget::signal_right_menu_func_triggered);
    connect(m_list, &BoxListWidget::signal_selected_item_changed,
            this, &PrivateBoxListWidget::signal_selected_item_changed);
    connect(m_list, &BoxListWidget::signal_mount_box_triggered,
            this, &PrivateBoxListWidget::signal_mount_box_triggered);
    // The list's selection state decides which tool buttons are enabled.
    connect(m_list, &BoxListWidget::signal_item_selected, this, &PrivateBoxListWidget::slot_selectedItem);

    // The first load selects nothing, so Delete and Setting start disabled unless the list keeps a
    // current row.
    reloadBoxes(false);
}

void PrivateBoxListWidget::reloadBoxes(bool selectFirst)
{
    m_list->reloadBoxes(selectFirst);
    // The buttons follow what the list really shows: an empty list has
    // nothing to delete even when asked to select its first box, and a box
    // that stayed current can still be deleted.
    slot_selectedItem(m_list->currentRow() >= 0);
}

BoxItem PrivateBoxListWidget::currentBox() const
{
    return m_list->currentBox();
}

int PrivateBoxListWidget::boxCount() const
{
    return m_list->boxCount();
}

// Leaves the buttons as they are; updateToolButtons(false) disables them.
void PrivateBoxListWidget::clearBoxSelection()
{
    m_list->clearBoxSelection(false);
}

void PrivateBoxListWidget::updateToolButtons(bool hasSelection)
{
    slot_selectedItem(hasSelection);
}

void PrivateBoxListWidget::setIconScale(int value)
{
    m_list->setIconScale(value);
}

void PrivateBoxListWidget::slot_expandBtnClicked()
{
}

// New stays enabled. Delete follows the state, and Setting also needs the current box to be
// encrypted. Example: a selected box with nEncrypted 0 enables Delete but not Setting.
void PrivateBoxListWidget::slot_selectedItem(bool state)
{
    m_newBtn->setEnabled(true);
    m_deleteBtn->setEnabled(state);
    m_lockBtn->setEnabled(state && m_list->currentBox().nEncrypted != 0);
}
