// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The icon `name` from the desktop's theme, or the bundled
// ":/images/theme/<name>.png" where the theme lacks it, so that no button
// stays blank outside the Tevu desktop.
QIcon themeIcon(const QString &name);
