// SPDX-License-Identifier: GPL-3.0-or-later
#include "Engine.h"

#include "LibraryBackEnd.h"
#include "ToolBackEnd.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Box {

namespace {

// The login name of the effective user, as "whoami" prints it, but without
// starting a program: this runs on the GUI thread, inside dialogs.
QString passwordDatabaseName()
{
    // sysconf returns -1 when the system sets no fixed size, and 16384 is used in that case.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buf(size_t(size), '\0');
    struct passwd pwd;
    struct passwd *result = nullptr;
    int rc;
    // getpwuid_r gives ERANGE when the buffer is too small, and the buffer then doubles. Starting
    // from 16384 it grows to 1048576 (1 << 20), is tried once at that size, and a further ERANGE
    // ends the loop with rc still set.
    while ((rc = ::getpwuid_r(::geteuid(), &pwd, buf.data(), buf.size(), &result)) == ERANGE
           && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    // A nonzero rc is an error. A zero rc with a null result means the uid has no entry.
    if (rc != 0 || !result) {
        qCWarning(lcEngine).noquote() << "no password database entry for uid" << ::geteuid() << ":"
                             << (rc ? strerror(rc) : "not found");
        return QString();
    }
    return QString::fromLocal8Bit(pwd.pw_name);
}

} // namespace

// m_bInit starts false, so get_enable() reports false until init_box() has succeeded.
CEngine::CEngine()
    : m_bInit(false)
{
    std::fputs("box_init() was canceled on 29th, Oct\n", stdout);
}

CEngine *CEngine::getInstance()
{
    // The static local is set up once, on the first call, and is never deleted, so the engine
    // lives until the process exits.
    static CEngine *_instance = new CEngine;
    return _instance;
}

int CEngine::init_box()
{
    // Each call records its own outcome, so a failed re-initialisation disables an engine that was
    // enabled before.
    const int ret = LibraryBackEnd::init_box();
    m_bInit = (ret == 0);
    return ret;
}

bool CEngine::get_enable()
{
    // Both the back end and this engine's own initialisation must agree before the engine counts
    // as enabled.
    return LibraryBackEnd::get_enable() && m_bInit;
}

// ---- library back end ------------------------------------------------------

int CEngine::get_boxList(QList<SBoxItem> &list)
{
    // Any negative back-end result becomes -1, and any other result becomes 0.
    return LibraryBackEnd::get_boxList(list) < 0 ? -1 : 0;
}

int CEngine::get_boxInfoByName(const QString &name, SBoxItem &item)
{
    // Passed through unchanged. BoxAction's readBox treats 0 as found and anything else as gone.
    return LibraryBackEnd::get_boxInfo(name, item);
}

bool CEngine::is_boxExist(const QString &name)
{
    return LibraryBackEnd::is_boxExist(name);
}

int CEngine::create_normalBox(const QString &name)
{
    return LibraryBackEnd::create_box(name);
}

int CEngine::create_encryptBox(const QString &name, const QString &passwd)
{
    return LibraryBackEnd::create_encryptBox(name, passwd);
}

int CEngine::delete_box(const QString &name)
{
    return LibraryBackEnd::delete_box(name);
}

int CEngine::change_boxName(const QString &oldName, const QString &newName)
{
    return LibraryBackEnd::rename_box(oldName, newName);
}

int CEngine::change_boxPasswd(const QString &name, const QString &oldPasswd, const QString &newPasswd)
{
    return LibraryBackEnd::change_passwd(name, oldPasswd, newPasswd);
}

int CEngine::change_boxPasswdByGlobalKey(const QString &name, const QString &key, const QString &newPasswd)
{
    return LibraryBackEnd::change_passwdByKey(name, key, newPasswd);
}

bool CEngine::verify_boxPassphrase(const QString &name, const QString &passwd)
{
    return LibraryBackEnd::verify_passphrase(name, passwd);
}

int CEngine::mount_ecnryptedBox(const QString &name, QString passwd)
{
    return LibraryBackEnd::mount_box(name, passwd);
}

int CEngine::umount_encryptedBox(const QString &name)
{
    return LibraryBackEnd::umount_box(name);
}

bool CEngine::box_GlobalKeyExist()
{
    return LibraryBackEnd::globalKey_exists();
}

bool CEngine::verify_GlobalKey(const QString &key)
{
    return LibraryBackEnd::verify_globalKey(key);
}

int CEngine::create_GlobalKey(QString &key)
{
    // Any nonzero back-end result becomes -1.
    return LibraryBackEnd::create_globalKey(key) != 0 ? -1 : 0;
}

QString CEngine::get_currentUserName()
{
    QString name;
    // Any entry that starts with USERNAME counts, the last one winning; the
    // manager's box list reads the name the same way, and the two must agree.
    const QStringList env = QProcess::systemEnvironment();
    // The entry is split at every '=', and only the second piece is taken: "USERNAME=a=b" yields
    // "a".
    for (const QString &entry : env) {
        if (!entry.startsWith(QLatin1String("USERNAME")))
            continue;
        const QStringList parts = entry.split(QLatin1Char('='));
        if (parts.size() >= 2)
            name = parts.at(1);
    }
    // The fallbacks run in order: environment, then the password database, then the literal
    // "User". An empty string is therefore never returned.
    if (name.isEmpty())
        name = passwordDatabaseName();
    if (name.isEmpty())
        name = QStringLiteral("User");
    return name;
}

// ---- kistsm back end -------------------------------------------------------

int CEngine::get_boxListByKistSM(QList<SBoxItem> &list)
{
    // The KistSM methods go through ToolBackEnd, most of them by handing run() the tool's option
    // list. Each value is a separate argument, so names containing spaces stay whole.
    return ToolBackEnd::get_boxList(list);
}

int CEngine::get_boxInfoByNameByKistSM(const QString &name, SBoxItem &item)
{
    return ToolBackEnd::get_boxInfo(name, item);
}

int CEngine::create_normalBoxByKistSM(const QString &name)
{
    return ToolBackEnd::run({QStringLiteral("--create-box"), name});
}

int CEngine::create_encryptBoxByKistSM(const QString &name, const QString &passwd)
{
    return ToolBackEnd::run({QStringLiteral("--create-box"), name, QStringLiteral("--password"), passwd});
}

int CEngine::delete_boxByKistSM(const QString &name)
{
    return ToolBackEnd::run({QStringLiteral("--delete-box"), name});
}

// Same as the one-argument overload, with --password added after the box name.
int CEngine::delete_boxByKistSM(const QString &name, const QString &passwd)
{
    return ToolBackEnd::run({QStringLiteral("--delete-box"), name, QStringLiteral("--password"), passwd});
}

int CEngine::change_boxNameByKistSM(const QString &oldName, const QString &newName)
{
    return ToolBackEnd::run({QStringLiteral("--rename-box"), oldName, QStringLiteral("--new-name"), newName});
}

// Same as the two-name overload, with --password added at the end.
int CEngine::change_boxNameByKistSM(const QString &oldName, const QString &newName, const QString &passwd)
{
    return ToolBackEnd::run({QStringLiteral("--rename-box"), oldName, QStringLiteral("--new-name"), newName,
                             QStringLiteral("--password"), passwd});
}

int CEngine::change_boxPasswdByKistSM(const QString &name, const QString &oldPasswd, const QString &newPasswd)
{
    return ToolBackEnd::run({QStringLiteral("--change-password"), name, QStringLiteral("--password"), oldPasswd,
                             QStringLiteral("--new-password"), newPasswd});
}

// Uses --key where change_boxPasswdByKistSM uses --password. Both pass the new password after
// --new-password.
int CEngine::change_boxPasswdUseKistSMByGlobalKey(const QString &name, const QString &key, const QString &newPasswd)
{
    return ToolBackEnd::run({QStringLiteral("--change-password"), name, QStringLiteral("--key"), key,
                             QStringLiteral("--new-password"), newPasswd});
}

int CEngine::mount_ecnryptedBoxByKistSM(const QString &name, QString passwd)
{
    // The tool takes the passphrase of a mount after --new-password.
    return ToolBackEnd::run({QStringLiteral("--mount-box"), name, QStringLiteral("--new-password"), passwd});
}

// No password is needed to unmount.
int CEngine::umount_encryptedBoxByKistSM(const QString &name)
{
    return ToolBackEnd::run({QStringLiteral("--umount-box"), name});
}

bool CEngine::verify_boxPassphraseByKistSM(const QString &name, const QString &passwd)
{
    return ToolBackEnd::verify_passphrase(name, passwd);
}

// Returns ToolBackEnd's value unchanged, whereas create_GlobalKey collapses any nonzero result to
// -1.
int CEngine::create_GlobalKeyByKistSM(QString &key)
{
    return ToolBackEnd::create_globalKey(key);
}

namespace {
// The file manager and safedesk expect the engine (and its start-up line)
// as soon as libvaultry is loaded.
[[maybe_unused]] CEngine *const s_engine = CEngine::getInstance();
} // namespace

} // namespace Box
