// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Writes the global-key file. The key resets every box password, and the
// program runs with umask 0, so the file is made private (0600) whatever the
// umask. The content goes to a fresh file beside the target, which is then
// renamed over it: a reader sees the old file or the whole new one, never a
// half-written key, and a symlink planted at the target is replaced, never
// followed.
class KeyFileWriter
{
public:
    // 0 on success; -1 with the cause logged (the path only, never the
    // content) and nothing left behind.
    static int write(const QString &path, const QByteArray &content);
};
