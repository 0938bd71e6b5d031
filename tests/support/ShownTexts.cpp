// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShownTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

QStringList shownTexts(QWidget *window)
{
    // The title is kept even for a hidden window, while labels and buttons count only when
    // visible, which is false too under a hidden parent.
    QStringList texts{window->windowTitle()};
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text() << label->toolTip();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible())
            texts << button->text() << button->toolTip();
    // Empty texts and tool tips are dropped only after collection, and removeDuplicates() keeps
    // the first of each in order.
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}
