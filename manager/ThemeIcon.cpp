// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThemeIcon.h"

QIcon themeIcon(const QString &name)
{
    return QIcon::fromTheme(name, QIcon(QStringLiteral(":/images/theme/") + name + QStringLiteral(".png")));
}
