// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswdPrompt.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// A key must not do what the dialog offers no button for.
void clickIfOffered(QAbstractButton *button)
{
    if (!button->isHidden() && button->isEnabled())
        button->click();
}
} // namespace

bool PasswdPrompt::click_forKey(QKeyEvent *event, QAbstractButton *confirm, QAbstractButton *cancel)
{
    if (event->modifiers() & Qt::AltModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_O:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        clickIfOffered(confirm);
        return true;
    case Qt::Key_C:
    case Qt::Key_Escape:
        clickIfOffered(cancel);
        return true;
    default:
        return false;
    }
}

void PasswdPrompt::set_warningPalette(QLabel *label)
{
    // Labels draw with WindowText; Text carries the red too for styles that
    // use it.
    QPalette red = label->palette();
    red.setColor(QPalette::Text, Qt::red);
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
}

void PasswdPrompt::set_buttonRoles(QPushButton *confirm, QPushButton *cancel)
{
    confirm->setProperty("isImportant", true);
    cancel->setProperty("useButtonPalette", true);
    for (QPushButton *button : {confirm, cancel})
        button->setMinimumSize(96, 36);
}
