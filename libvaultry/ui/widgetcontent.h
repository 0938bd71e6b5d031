// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

// One widget whose font FontWatcher keeps in step with the desktop's font
// size, with the font sizes it had when it was handed over.
struct widgetcontent
{
    int nPixelSize = -1;        // -1 when the font was given in points
    double fPointSize = -1;     // -1 when the font was given in pixels
    QPointer<QWidget> pWidget;  // becomes null when the widget goes away
    int nLimit = 0;             // special content: never grow past nLimit / 1.3 points
};
