// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SBoxItem.h"

#include <QList>
#include <QStringList>

class QByteArray;

namespace Box {

// Every run of the kistsm tool, behind CEngine's ByKistSM methods. A change
// is one run judged by its exit status; the readers also decode what the
// tool prints.
class ToolBackEnd
{
public:
    // Runs the tool with `args`, the first of which names the action in the
    // log. Returns 0, the negated exit status (logged with the library's
    // text for it), or a negative errno value when the tool did not run to
    // its end. Standard output goes to `out` when given.
    static int run(const QStringList &args, QByteArray *out = nullptr);

    // "--box-list": appends one item per line printed.
    static int get_boxList(QList<SBoxItem> &list);
    // "--box-info": fills `item` from the line printed, if any.
    static int get_boxInfo(const QString &name, SBoxItem &item);
    // Inverted: the tool exits non-zero when the passphrase is right.
    static bool verify_passphrase(const QString &name, const QString &passwd);
    static int create_globalKey(QString &key);

private:
    ToolBackEnd() = delete;
};

} // namespace Box
