// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A tool tip that shows `text` exactly as typed. Qt renders any tool tip
// that looks like markup as rich text, so a box named "<img src=x>" would
// otherwise turn into an image; such text is escaped into a rich-text
// paragraph that keeps its spaces.
QString plainToolTip(const QString &text);
