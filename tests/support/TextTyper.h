// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

class TextTyper
{
public:
    // Types `text` into `widget` the way an input method delivers it, so that
    // characters outside Latin-1 arrive too (QTest::keyClicks drops them).
    static void type(QWidget *widget, const QString &text);
};
