// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a test needs to see of a box and of the notification file after a
// dialog or an operation has acted: read straight from the box library, not
// through the code under test.
class BoxProbe
{
public:
    enum EState { eMissing = -1, eLocked = 0, eUnlocked = 1 };

    static EState state(const QString &name);
    static bool verifies(const QString &name, const QString &password);
    static bool createEncrypted(const QString &name, const QString &password, bool unlocked);
    static QString path(const QString &name);

    // A file inside an unlocked box, to tell its content survived.
    static bool writeNote(const QString &name);
    static bool hasNote(const QString &name);

    // The user's global key, made through the library on first use.
    static QString globalKey();

    // "/tmp/box-watcher": removed, replaced by a directory so that no
    // notification can open it, or checked to hold this process's id.
    static bool removeWatcher();
    static bool breakWatcher();
    static bool watcherHoldsOwnPid();

    // The box administration tool the kistsm back end should really run.
    static QString realKistsm();
    // A wrapper at `path` that hands every call to the real tool, except
    // calls whose first argument is `failOption`, which exit with 5.
    static bool writeKistsmWrapper(const QString &path, const QString &failOption = QString());
};
