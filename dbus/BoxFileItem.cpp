// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFileItem.h"

#include <QDBusArgument>

QDBusArgument &operator<<(QDBusArgument &argument, const BoxFileItem &item)
{
    argument.beginStructure();
    argument << item.strFilePath << item.strDisplayPath;
    argument.endStructure();
    return argument;
}

// Must read in the order operator<< writes. Both members are strings, so a swapped order would
// exchange the two paths instead of failing.
const QDBusArgument &operator>>(const QDBusArgument &argument, BoxFileItem &item)
{
    argument.beginStructure();
    argument >> item.strFilePath >> item.strDisplayPath;
    argument.endStructure();
    return argument;
}
