// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxDialogControls.h"

#include "CTitleBar.h"

#include <QColor>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

// The title bar is parented to the dialog. It copies windowTitle() once, so the title must be set
// before this call, and later changes are not followed.
CTitleBar *BoxDialogControls::make_titleBar(QDialog *dialog)
{
    auto *titleBar = new CTitleBar(dialog);
    titleBar->set_backgroundColor(QColor(QStringLiteral("#EAEAEA")));
    titleBar->get_menuBtn()->hide();
    titleBar->get_returnBtn()->hide();
    titleBar->get_minimizeBtn()->hide();
    titleBar->set_logoLabel(dialog->windowTitle());
    return titleBar;
}

void BoxDialogControls::setup_buttons(QPushButton *cancel, QPushButton *confirm)
{
    for (QPushButton *btn : {cancel, confirm}) {
        btn->setMinimumSize(96, 36);
        // Without auto-default, Return is left to the dialog's key handling.
        btn->setAutoDefault(false);
    }
    confirm->setProperty("isImportant", true);
    cancel->setProperty("useButtonPalette", true);
}

void BoxDialogControls::press_shortcut(QKeyEvent *event, QPushButton *cancel, QPushButton *confirm)
{
    // Only the exact Alt state returns early; Ctrl+O still confirms.
    if (event->modifiers() == Qt::AltModifier)
        return;
    switch (event->key()) {
    case Qt::Key_O:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm->click();
        break;
    case Qt::Key_C:
    case Qt::Key_Escape:
        cancel->click();
        break;
    default:
        break;
    }
}
