// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFileTypes.h"

#include <QDBusMetaType>

// The meta-type names let calls made by name, such as the adaptor's forwards, find the types.
// D-Bus registration then uses their streaming operators.
void register_boxFileTypes()
{
    qRegisterMetaType<BoxFileItem>("BoxFileItem");
    qDBusRegisterMetaType<BoxFileItem>();
    qRegisterMetaType<CBoxFileList>("CBoxFileList");
    qDBusRegisterMetaType<CBoxFileList>();
    qRegisterMetaType<SFileRules>("SFileRules");
    qDBusRegisterMetaType<SFileRules>();
}
