// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>

class QDialog;

// What a box dialog shows instead of its fields when the box it was opened
// for cannot be read (deleted or renamed meanwhile, or never there): one line
// naming the box, and a Close button. The dialog then ends with result 0 on
// Close, the title bar's close button or Escape.
class BoxUnreadableNotice
{
    Q_DECLARE_TR_FUNCTIONS(BoxUnreadableNotice)
public:
    // Fills `dialog`, which must have no layout yet.
    static void build(QDialog *dialog, const QString &boxName);
};
