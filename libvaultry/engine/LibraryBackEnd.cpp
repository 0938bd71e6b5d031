// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryBackEnd.h"

#include "SecretBytes.h"
#include "VaultryLogging.h"

#include <kistadm.h>

#include <QByteArray>
#include <QDebug>

#include <cstring>

namespace Box {

namespace {

// Text of a fixed-size, normally NUL-terminated field of a library record;
// a field without its NUL ends at the field's end rather than beyond it.
template<size_t N>
QString fieldText(const char (&field)[N])
{
    // For a char[8] field holding "ab" and then a NUL, qstrnlen gives 2; with all 8 bytes non-NUL
    // it gives 8, and those bytes are decoded as UTF-8.
    return QString::fromUtf8(field, int(qstrnlen(field, N)));
}

void fillFromRecord(SBoxItem &item, const box_info &info)
{
    // Leaves strName and strSpare as they are, so each caller sets strName itself; only the first
    // flag byte is read, and with both bits set in it nEncrypted and nMounted both become 1.
    item.strPath = fieldText(info.path);
    item.strExtra = fieldText(info.owner);
    item.nEncrypted = (info.flags[0] & BOX_FLAG_ENCRYPTED) ? 1 : 0;
    item.nMounted = (info.flags[0] & BOX_FLAG_UNLOCKED) ? 1 : 0;
}

// Passes a library result on, logging it when it is a failure.
int checked(const char *call, int ret)
{
    // Any non-zero result is logged; negating it turns the library's negative error into the
    // positive number errorText is given, while the result itself goes back unchanged.
    if (ret != 0)
        qCDebug(lcEngine).noquote() << call << "failed:" << LibraryBackEnd::errorText(-ret);
    return ret;
}

} // namespace

const char *LibraryBackEnd::errorText(int err)
{
    // box_err may give null for a number it does not know; the fallback keeps the never-null
    // promise that callers rely on when streaming the text.
    const char *text = box_err(err);
    return text ? text : "unknown error";
}

int LibraryBackEnd::init_box()
{
    return checked("box_init", box_init());
}

bool LibraryBackEnd::get_enable()
{
    return box_enabled() != 0;
}

int LibraryBackEnd::get_boxList(QList<SBoxItem> &list, QList<quint8> *flags)
{
    box_info_list *head = nullptr;
    // Only a negative result is a failure here; a positive one is handled like 0.
    const int ret = box_get_list(BOX_LIST_ALL, &head);
    if (ret < 0) {
        checked("box_get_list", ret);
        // A list the library built before failing is freed here, before anything has been
        // appended.
        if (head)
            box_info_list_destroy(head);
        return ret;
    }
    // Every field is copied into QStrings, so no item refers to library memory once the list is
    // destroyed below.
    for (const box_info_list *node = head; node; node = node->next) {
        SBoxItem item;
        item.strName = fieldText(node->info.name);
        fillFromRecord(item, node->info);
        // Appends to whatever the caller's list already holds; flags grows in step, so each
        // appended item and its flag byte share an index.
        list.append(item);
        if (flags)
            flags->append(quint8(node->info.flags[0]));
    }
    if (head)
        box_info_list_destroy(head);
    return 0;
}

int LibraryBackEnd::get_boxInfo(const QString &name, SBoxItem &item)
{
    box_info info;
    // Zeroed first so a field the library does not write reads as empty text.
    std::memset(&info, 0, sizeof info);
    const int ret = checked("box_get_info", box_get_info(name.toUtf8().constData(), &info));
    if (ret != 0)
        return ret;
    item.strName = name;
    fillFromRecord(item, info);
    return 0;
}

bool LibraryBackEnd::is_boxExist(const QString &name)
{
    box_info info;
    std::memset(&info, 0, sizeof info);
    // Any failure of the lookup, not only a missing box, reads as absent, and nothing is logged.
    return box_get_info(name.toUtf8().constData(), &info) == 0;
}

int LibraryBackEnd::create_box(const QString &name)
{
    return checked("box_create", box_create(name.toUtf8().constData()));
}

int LibraryBackEnd::create_encryptBox(const QString &name, const QString &passwd)
{
    // The SecretBytes temporary lives until the end of the full expression, so its bytes are wiped
    // only after the library call has returned.
    return checked("box_crypto_create",
                   box_crypto_create(name.toUtf8().constData(), SecretBytes(passwd).data(), passwd.length()));
}

int LibraryBackEnd::delete_box(const QString &name)
{
    return checked("box_delete", box_delete(name.toUtf8().constData()));
}

int LibraryBackEnd::rename_box(const QString &oldName, const QString &newName)
{
    return checked("box_change_name", box_change_name(oldName.toUtf8().constData(), newName.toUtf8().constData()));
}

int LibraryBackEnd::change_passwd(const QString &name, const QString &oldPasswd, const QString &newPasswd)
{
    const int ret = checked("box_crypto_change_passpharse",
                            box_crypto_change_passpharse(name.toUtf8().constData(),
                                                         SecretBytes(oldPasswd).data(), oldPasswd.length(),
                                                         SecretBytes(newPasswd).data(), newPasswd.length()));
    if (ret != 0)
        qCDebug(lcEngine) << "change_boxPasswd ret =" << ret;
    return ret;
}

int LibraryBackEnd::change_passwdByKey(const QString &name, const QString &key, const QString &newPasswd)
{
    return checked("box_crypto_change_passpharse_by_global_key",
                   box_crypto_change_passpharse_by_global_key(name.toUtf8().constData(),
                                                              SecretBytes(key).data(), key.length(),
                                                              SecretBytes(newPasswd).data(), newPasswd.length()));
}

bool LibraryBackEnd::verify_passphrase(const QString &name, const QString &passwd)
{
    const bool ok = box_crypto_verify_passphrase(name.toUtf8().constData(), SecretBytes(passwd).data(), passwd.length());
    if (!ok)
        qCDebug(lcEngine) << "passwd is error!";
    return ok;
}

int LibraryBackEnd::mount_box(const QString &name, const QString &passwd)
{
    return checked("box_crypto_mount",
                   box_crypto_mount(name.toUtf8().constData(), SecretBytes(passwd).data(), passwd.length()));
}

int LibraryBackEnd::umount_box(const QString &name)
{
    return checked("box_crypto_umount", box_crypto_umount(name.toUtf8().constData()));
}

bool LibraryBackEnd::globalKey_exists()
{
    return box_global_key_is_exist();
}

bool LibraryBackEnd::verify_globalKey(const QString &key)
{
    // When the library reports reset by global key as unavailable, the key is not checked and the
    // answer is the same as for a wrong key.
    if (!box_resetkey_status()) {
        qCDebug(lcEngine) << "resetting by global key is not available";
        return false;
    }
    return box_verify_global_key(SecretBytes(key).data(), key.length());
}

int LibraryBackEnd::create_globalKey(QString &key)
{
    char buf[128];
    // len starts as the buffer's capacity, 128; the key's length is taken from the buffer's first
    // NUL rather than from len, so at most 128 bytes are read.
    std::memset(buf, 0, sizeof buf);
    int len = int(sizeof buf);
    const int ret = box_create_global_key(buf, &len);
    // Any partial output is wiped on failure, and key is left as it was.
    if (ret != 0) {
        ::explicit_bzero(buf, sizeof buf);
        return checked("box_create_global_key", ret);
    }
    // Latin-1 maps each byte to one character, and the buffer is wiped as soon as the copy is
    // made.
    key = QString::fromLatin1(buf, int(qstrnlen(buf, sizeof buf)));
    ::explicit_bzero(buf, sizeof buf);
    return 0;
}

} // namespace Box
