// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxItem.h"

#include <QList>

// The user's boxes as the box administration library reports them, newest
// first.
class BoxListReader
{
public:
    // Reloads `items`. Each filter skips records by a pair of flag bits
    // (1 skips the first bit of the pair, 2 the second, 0 nothing):
    // sharedFilter bits 5/4, encryptFilter bits 0/1, extraFilter bits 3/2.
    // On failure (logged) `items` keeps what it held and false is returned.
    bool load(int sharedFilter, int encryptFilter, int extraFilter);

    // Reads the state of `box` again: a list on screen may be older than a
    // lock or unlock made elsewhere. False (logged) when the box is gone.
    static bool refresh(BoxItem &box);

    QList<BoxItem> items;
};
