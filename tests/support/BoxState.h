// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a test sees after an action, read straight from the box library and
// the notification file rather than through the code under test.
class BoxState
{
public:
    // "gone", "plain", "locked" or "unlocked".
    static QString of(const QString &name);
    // Whether "/tmp/box-watcher" is a file holding this process's id.
    static bool notifiedByThisProcess();
};
