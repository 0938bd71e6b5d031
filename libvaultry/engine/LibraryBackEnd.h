// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SBoxItem.h"

#include <QList>
#include <QString>

namespace Box {

// Every call into libkistadm, behind CEngine's library methods and the
// manager's box list. Each method makes one library call, converts its
// arguments as the library wants them (names UTF-8, secrets 8-bit with their
// character count) and logs a failure with the library's text before
// passing the library's result on unchanged.
class LibraryBackEnd
{
public:
    static int init_box();
    static bool get_enable();

    // Appends one item per box; with `flags`, the record's whole flag byte
    // of each appended item as well, for callers that read more than the
    // encrypted and unlocked bits. Returns 0 or the library's negative
    // result, in which case nothing is appended.
    static int get_boxList(QList<SBoxItem> &list, QList<quint8> *flags = nullptr);
    // Leaves `item` untouched on failure; `strName` becomes `name` itself,
    // not the record's spelling of it.
    static int get_boxInfo(const QString &name, SBoxItem &item);
    static bool is_boxExist(const QString &name);

    static int create_box(const QString &name);
    static int create_encryptBox(const QString &name, const QString &passwd);
    static int delete_box(const QString &name);
    static int rename_box(const QString &oldName, const QString &newName);
    static int change_passwd(const QString &name, const QString &oldPasswd, const QString &newPasswd);
    static int change_passwdByKey(const QString &name, const QString &key, const QString &newPasswd);
    static bool verify_passphrase(const QString &name, const QString &passwd);
    static int mount_box(const QString &name, const QString &passwd);
    static int umount_box(const QString &name);

    static bool globalKey_exists();
    static bool verify_globalKey(const QString &key);
    // `key` is left unchanged on failure.
    static int create_globalKey(QString &key);

    // The library's description of an error number of either sign, never
    // null; the kistsm tool's exit statuses use the same numbers.
    static const char *errorText(int err);

private:
    LibraryBackEnd() = delete;
};

} // namespace Box
