// SPDX-License-Identifier: GPL-3.0-or-later
#include "EyeClickLabel.h"

#include <QMouseEvent>

EyeClickLabel::EyeClickLabel(QWidget *parent)
    : QLabel(parent)
{
}

void EyeClickLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT click_StatusSignal();
        // Handled here: the line edit underneath must not move its cursor.
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}
