// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxListReader.h"

#include "Engine.h"
#include "LibraryBackEnd.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Reads the box list from the administration library, drops records whose flag bits a filter
// selects, and turns the rest into BoxItems newest first, each with a time taken from its
// directory. load() replaces items only after the list read succeeded. refresh() rereads one box
// by name and updates its path, encryption and mount state together with the matching flag bits.
const char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";

bool filtered(quint8 flags, int filter, int firstBit, int secondBit)
{
    switch (filter) {
    case 1:
        // Filter 1 tests the pair's first bit and filter 2 its second; for example encryptFilter 1
        // skips a record whose flag byte is 0x01.
        return flags & (1u << firstBit);
    case 2:
        return flags & (1u << secondBit);
    default:
        return false;
    }
}

} // namespace

bool BoxListReader::refresh(BoxItem &box)
{
    Box::SBoxItem now;
    if (box.strName.isEmpty() || Box::CEngine::getInstance()->get_boxInfoByName(box.strName, now) != 0)
        return false;
    box.strPath = now.strPath;
    box.nEncrypted = now.nEncrypted;
    box.nMounted = now.nMounted;
    // Clears bits 1 and 6 and sets them again from the fresh state, leaving the other bits alone:
    // 0x42 for a box that is now encrypted but not mounted becomes 0x02.
    box.cFlags = quint8((box.cFlags & ~((1u << 1) | (1u << 6))) | (now.nEncrypted ? 1u << 1 : 0u)
                        | (now.nMounted ? 1u << 6 : 0u));
    return true;
}

bool BoxListReader::load(int sharedFilter, int encryptFilter, int extraFilter)
{
    QList<Box::SBoxItem> boxes;
    QList<quint8> flagBytes;
    if (Box::LibraryBackEnd::get_boxList(boxes, &flagBytes) < 0)
        return false;

    QList<BoxItem> loaded;
    // Seconds since the epoch of each item's time, to sort without parsing
    // the texts again; items without a time sort last.
    std::vector<qint64> when;
    for (int i = 0; i < boxes.size(); ++i) {
        const Box::SBoxItem &box = boxes.at(i);
        const quint8 flags = flagBytes.at(i);
        if (filtered(flags, sharedFilter, 5, 4) || filtered(flags, encryptFilter, 0, 1)
            || filtered(flags, extraFilter, 3, 2))
            continue;

        BoxItem item;
        item.strName = box.strName;
        item.strPath = box.strPath;
        item.strExtra = box.strExtra;
        item.cFlags = flags;
        item.nFlagBit2 = (flags >> 2) & 1;
        item.nEncrypted = box.nEncrypted;
        item.nFlagBit5 = (flags >> 5) & 1;
        item.nMounted = box.nMounted;

        // An unlocked box shows when it was last opened up; a locked one when
        // it was made.
        const QFileInfo dir(item.strPath);
        const QDateTime t = item.nMounted ? dir.lastModified() : dir.birthTime();
        // LLONG_MIN makes an item without a valid time compare older than any real time, so it
        // ends up last.
        qint64 secs = LLONG_MIN;
        if (t.isValid()) {
            item.strCreateTime = t.toString(QLatin1String(TimeFormat));
            secs = t.toSecsSinceEpoch();
        }
        loaded.append(item);
        when.push_back(secs);
    }

    std::vector<int> order(when.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Comparing b before a puts the newest first; stable_sort keeps the library's order among
    // equal times. Times 5, none and 9 give the order 2, 0, 1.
    std::stable_sort(order.begin(), order.end(), [&when](int a, int b) { return when[size_t(b)] < when[size_t(a)]; });

    items.clear();
    items.reserve(loaded.size());
    for (int i : order)
        items.append(loaded.at(i));
    return true;
}
