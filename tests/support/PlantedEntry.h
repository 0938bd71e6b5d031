// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>

// What another account could have put at a path the program writes in a
// shared folder, and the file ("the victim") such an entry would make the
// program write to.
class PlantedEntry
{
public:
    enum Kind { SymlinkToVictim, DanglingSymlink, Fifo, Directory, HardLinkToVictim };

    // The "kind" column and a row for each kind.
    static void addRows();
    // Puts `kind` at `path`. A victim that a link points to is made first
    // with known content, except for the dangling link.
    static bool plant(Kind kind, const QString &path, const QString &victim);
    // The victim still holds what plant() wrote, or, behind a dangling
    // link, was never created.
    static bool victimUntouched(Kind kind, const QString &victim);
    // Removes what plant() put at `path`.
    static bool remove(Kind kind, const QString &path);
};

Q_DECLARE_METATYPE(PlantedEntry::Kind)
