// SPDX-License-Identifier: GPL-3.0-or-later
#include "SFileRules.h"

#include <QDBusArgument>

// The list is wrapped in a structure of its own, so the type travels as "(a(ss))" rather than as a
// bare array.
QDBusArgument &operator<<(QDBusArgument &argument, const SFileRules &rules)
{
    argument.beginStructure();
    argument << rules.fileList;
    argument.endStructure();
    return argument;
}

// Reads back the single structure that operator<< writes, holding the whole list.
const QDBusArgument &operator>>(const QDBusArgument &argument, SFileRules &rules)
{
    argument.beginStructure();
    argument >> rules.fileList;
    argument.endStructure();
    return argument;
}
