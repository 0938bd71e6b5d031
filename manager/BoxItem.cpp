// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxItem.h"

#include "ThemeIcon.h"

// Key 3 gives the unlocked-encrypted icon and 2 the locked one; any other key, plain boxes
// included, gives the unlocked icon.
QIcon BoxItem::stateIcon(int stateKey)
{
    switch (stateKey) {
    case 3:
        return themeIcon(QStringLiteral("tevu-tounlock"));
    case 2:
        return themeIcon(QStringLiteral("tevu-lock"));
    default:
        return themeIcon(QStringLiteral("tevu-unlock"));
    }
}
