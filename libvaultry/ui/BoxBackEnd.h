// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The engine calls a box dialog makes, through the back end its owner chose
// (the kistsm tool when the file manager asked for it, else the library).
// Results as the engine gives them: 0 or true for success.
class BoxBackEnd
{
public:
    // How preparing a box for a change ended.
    enum EPrepare {
        ePrepared = 0,
        eLockFailed,   // the box is still unlocked
        eNotifyFailed, // locked, but manager windows could not be told
    };

    explicit BoxBackEnd(bool useKistSM);

    // Locks the box first when it is unlocked, then tells every manager
    // window, so that none of them shows it unlocked while the proof of a
    // change is checked.
    EPrepare prepare_forChange(const QString &name, bool unlocked);

    int lock(const QString &name);
    int unlock(const QString &name, const QString &passwd);
    bool verify(const QString &name, const QString &passwd);
    // The tool wants the passphrase of an encrypted box; the library does not.
    int rename(const QString &oldName, const QString &newName, bool encrypted,
               const QString &passwd);
    int change_passwd(const QString &name, const QString &oldPasswd, const QString &newPasswd);
    int change_passwdByKey(const QString &name, const QString &key, const QString &newPasswd);

private:
    bool m_bKistSM;
};
