// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Reads the key file saved when the user's first encrypted box was made.
// The user picks it in a file dialog, so the path may name anything: a
// missing file, a directory, a FIFO that never delivers, a device that never
// ends, or a huge file. Only a regular file of at most MaxBytes is read.
//
// The key text is the content decoded as UTF-8, trimmed, with every line
// feed, carriage return and space removed, so a key copied over several
// lines or padded with blanks still reads as the one key.
class SecretKeyFile
{
public:
    enum EResult {
        eRead = 0,
        eMissing,    // nothing there, or a directory
        eUnreadable, // no permission
        eOpenFailed, // any other failure to open (logged)
        eNotKey,     // not a regular file, or too large to be a key
    };

    // A key is a few dozen characters; this leaves room for any layout of it.
    static constexpr qint64 MaxBytes = 64 * 1024;

    // Reads `path` into `key`; `key` is emptied first whatever the result.
    static EResult read(const QString &path, QString &key);

    static QString keyText(const QByteArray &content);
};
