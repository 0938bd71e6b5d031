// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxBackEnd.h"

#include "BoxProxyOpreation.h"
#include "BusyCursor.h"
#include "Engine.h"

// The flag is fixed for the object's life and picks, in every later call, either the engine method
// ending in KistSM or the plain one.
BoxBackEnd::BoxBackEnd(bool useKistSM)
    : m_bKistSM(useKistSM)
{
}

BoxBackEnd::EPrepare BoxBackEnd::prepare_forChange(const QString &name, bool unlocked)
{
    // lock() is tried only for an unlocked box, and any nonzero result stops here with
    // eLockFailed, so the manager windows are told only once the box is locked. With unlocked
    // false, the lock step is skipped and the method goes straight to the notice.
    if (unlocked && lock(name) != 0)
        return eLockFailed;
    // A nonzero result from the notice gives eNotifyFailed, but any lock done above has already
    // taken effect and is not undone.
    if (BoxProxyOpreation::notify_boxGui() != 0)
        return eNotifyFailed;
    return ePrepared;
}

int BoxBackEnd::lock(const QString &name)
{
    // The busy cursor lasts for this scope, which covers the blocking engine call.
    BusyCursor busy;
    Box::CEngine *engine = Box::CEngine::getInstance();
    return m_bKistSM ? engine->umount_encryptedBoxByKistSM(name) : engine->umount_encryptedBox(name);
}

int BoxBackEnd::unlock(const QString &name, const QString &passwd)
{
    BusyCursor busy;
    Box::CEngine *engine = Box::CEngine::getInstance();
    return m_bKistSM ? engine->mount_ecnryptedBoxByKistSM(name, passwd)
                     : engine->mount_ecnryptedBox(name, passwd);
}

bool BoxBackEnd::verify(const QString &name, const QString &passwd)
{
    BusyCursor busy;
    Box::CEngine *engine = Box::CEngine::getInstance();
    return m_bKistSM ? engine->verify_boxPassphraseByKistSM(name, passwd)
                     : engine->verify_boxPassphrase(name, passwd);
}

int BoxBackEnd::rename(const QString &oldName, const QString &newName, bool encrypted,
                       const QString &passwd)
{
    BusyCursor busy;
    Box::CEngine *engine = Box::CEngine::getInstance();
    // The library path ignores both `encrypted` and `passwd`.
    if (!m_bKistSM)
        return engine->change_boxName(oldName, newName);
    // The tool gets the passphrase only for an encrypted box; a plain box uses the two-name
    // overload.
    return encrypted ? engine->change_boxNameByKistSM(oldName, newName, passwd)
                     : engine->change_boxNameByKistSM(oldName, newName);
}

int BoxBackEnd::change_passwd(const QString &name, const QString &oldPasswd, const QString &newPasswd)
{
    BusyCursor busy;
    Box::CEngine *engine = Box::CEngine::getInstance();
    return m_bKistSM ? engine->change_boxPasswdByKistSM(name, oldPasswd, newPasswd)
                     : engine->change_boxPasswd(name, oldPasswd, newPasswd);
}

// Proves the change with the global key in place of the old password, for a user who no longer
// knows it.
int BoxBackEnd::change_passwdByKey(const QString &name, const QString &key, const QString &newPasswd)
{
    BusyCursor busy;
    Box::CEngine *engine = Box::CEngine::getInstance();
    return m_bKistSM ? engine->change_boxPasswdUseKistSMByGlobalKey(name, key, newPasswd)
                     : engine->change_boxPasswdByGlobalKey(name, key, newPasswd);
}
