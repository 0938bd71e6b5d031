// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QWidget;

// What a user reads in a window: its title and the texts and tool tips of
// its visible labels and buttons (an elided text's full form is its tool
// tip), without empty ones or repeats.
QStringList shownTexts(QWidget *window);
