// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Boxes made through the box administration library in the test's own HOME.
class BoxFixture
{
public:
    static bool createPlain(const QString &name);
    static bool createEncrypted(const QString &name, bool unlocked);
    static bool remove(const QString &name);
    // Waits until the clock has moved to the next second, so that the next
    // box gets a later time than the previous one.
    static void nextSecond();
    static QString password();
};
