// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThemeIcon.h"

#include "BundledImage.h"

QIcon themeIcon(const QString &name)
{
    // The fallback path is built from the name: "edit" falls back to ":/images/theme/edit.png".
    return themedIcon(name, QStringLiteral(":/images/theme/") + name + QStringLiteral(".png"));
}
