// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

class QDBusArgument;

// One open file inside a box, as wardend reports it: the path relative to the
// box root. The daemon fills both members with the same text; clients test
// names on strFilePath and show strDisplayPath.
struct BoxFileItem
{
    QString strFilePath;
    QString strDisplayPath;

    // Items are the same file when their paths are; the display text is not
    // part of the identity.
    bool operator==(const BoxFileItem &other) const { return strFilePath == other.strFilePath; }
    bool operator!=(const BoxFileItem &other) const { return !(*this == other); }
};

// "a(ss)" on the wire; Qt's QList operators marshal it as an array of
// BoxFileItem and clear the list before reading.
typedef QList<BoxFileItem> CBoxFileList;

// "(ss)": strFilePath, then strDisplayPath.
QDBusArgument &operator<<(QDBusArgument &argument, const BoxFileItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, BoxFileItem &item);

Q_DECLARE_METATYPE(BoxFileItem)
Q_DECLARE_METATYPE(CBoxFileList)
