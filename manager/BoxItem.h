// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QMetaType>
#include <QString>

// One row of the box list as the manager shows it, built from the library's
// record. An item with an empty name stands for "no box".
struct BoxItem
{
    QString strName;
    QString strPath;
    QString strExtra;       // login name of the box's owner
    quint8 cFlags = 0;      // the library's flag byte, unchanged
    int nFlagBit2 = 0;
    int nEncrypted = 0;     // flag bit 1
    int nFlagBit5 = 0;
    int nMounted = 0;       // flag bit 6: unlocked
    QString strCreateTime;

    // Unlocked encrypted boxes and plain boxes can be opened directly; a
    // locked encrypted box has to be unlocked first.
    bool isLocked() const { return nEncrypted != 0 && nMounted == 0; }

    // The theme icon for the box's state, with a bundled fallback so that a
    // desktop without the Tevu icon theme still tells the states apart.
    QIcon stateIcon() const { return stateIcon(stateKey()); }

    // 0 and 1 plain, 2 encrypted and locked, 3 encrypted and unlocked.
    int stateKey() const { return nMounted | (nEncrypted << 1); }
    static QIcon stateIcon(int stateKey);
};

Q_DECLARE_METATYPE(BoxItem)
