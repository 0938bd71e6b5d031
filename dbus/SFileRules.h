// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"

// A structure holding one "a(ss)". No method of the interface carries it, but
// peers register it, so it stays marshallable.
struct SFileRules
{
    CBoxFileList fileList;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SFileRules &rules);
const QDBusArgument &operator>>(const QDBusArgument &argument, SFileRules &rules);

Q_DECLARE_METATYPE(SFileRules)
