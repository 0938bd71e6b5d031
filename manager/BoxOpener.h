// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Hands a box directory to the desktop's file manager.
class BoxOpener
{
public:
    // "/tmp/" + last component of the home location + "boxpath": its
    // presence tells the file manager that the directory it is asked to show
    // is a box.
    static QByteArray markerPath();

    // Opens `dir` when it exists. The marker is made fresh before and removed
    // again when the desktop refuses. Returns 0 when the desktop accepted,
    // -1 when the directory is missing, -2 when the desktop refused.
    static int open(const QString &dir);

    // Removes the marker after the desktop gave up later on (it reports
    // that after open() returned), when the marker is this user's own.
    static void discard_marker();
};
