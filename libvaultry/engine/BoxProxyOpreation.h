// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Tells every running manager window that a box has changed.
class BoxProxyOpreation : public QObject
{
    Q_OBJECT

public:
    explicit BoxProxyOpreation(QObject *parent = nullptr);

    // Writes this process's id into "/tmp/box-watcher", which every manager
    // window watches. Returns 0 once the file is open (even if the write then
    // failed), 1 when it cannot be opened.
    static int notify_boxGui();

Q_SIGNALS:
    void click_Action();
};
