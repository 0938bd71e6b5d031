// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SBoxItem.h>

#include <QCoreApplication>
#include <QString>

// One box operation run on behalf of a file manager: which box a path
// names, whether the action fits the box, and what the operation's result
// means for the caller's exit status.
class BoxAction
{
    Q_DECLARE_TR_FUNCTIONS(BoxAction)

public:
    enum EKind {
        eUnlock,
        eLock,
        eRename,
        ePassword,
        eDelete,
        eCreate,
    };

    // Exit statuses of vaultry-action.
    enum EExit {
        eExitDone = 0,
        eExitCancelled = 1,
        eExitRefused = 2,
    };

    // False for a word that names no action.
    static bool parse_kind(const QString &word, EKind &kind);

    // The box whose directory `path` is: a directory directly in the
    // user's box folder that the box administration knows by that path.
    // Anything else gives false and a sentence for the user in `error`.
    static bool find_box(const QString &path, Box::SBoxItem &box, QString &error);
    // Whether `path` is the user's box folder itself, where a new box goes.
    static bool is_boxFolder(const QString &path);
    static QString boxFolder();

    // Runs `kind` on `box` (ignored for eCreate). `newName` is the new name
    // for eRename. `message` gets what the user should read on standard
    // error: the cause of a refusal or failure, or a warning after success.
    static EExit run(EKind kind, const Box::SBoxItem &box, const QString &newName, QString &message);

    // Whether `kind` can do anything to `box` in its present state; false
    // with the reason in `error` otherwise.
    static bool fits(EKind kind, const Box::SBoxItem &box, QString &error);
};
