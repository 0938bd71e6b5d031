// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace Box {

// One box as the engine reports it. A plain value: callers copy it freely.
struct SBoxItem
{
    QString strName;
    QString strPath;     // the box directory
    QString strExtra;    // owner's login name, as the library gives it
    QString strSpare;    // never filled by the engine
    int nEncrypted = 0;  // 1 = encrypted
    int nMounted = 0;    // 1 = unlocked
};

} // namespace Box
