// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxState.h"

#include <kistadm.h>

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// Any non-zero return from box_get_info, whatever its cause, is reported as "gone".
QString BoxState::of(const QString &name)
{
    box_info info {};
    if (box_get_info(name.toUtf8().constData(), &info) != 0)
        return QStringLiteral("gone");
    // Only flags[0] is read, and a box without the encryption bit is "plain" whatever its unlock
    // bit says.
    if (!(info.flags[0] & BOX_FLAG_ENCRYPTED))
        return QStringLiteral("plain");
    return (info.flags[0] & BOX_FLAG_UNLOCKED) ? QStringLiteral("unlocked") : QStringLiteral("locked");
}

bool BoxState::notifiedByThisProcess()
{
    const QString path = QStringLiteral("/tmp/box-watcher");
    QFile f(path);
    // A directory at the path fails the isFile() check, so it reads as not notified.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    // The whole file must equal the decimal pid, so a trailing newline or any extra byte makes
    // this false.
    return f.readAll() == QByteArray::number(qint64(getpid()));
}
