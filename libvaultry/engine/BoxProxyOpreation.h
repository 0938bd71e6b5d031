// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Tells every running manager window that a box has changed.
class BoxProxyOpreation : public QObject
{
    Q_OBJECT

public:
    explicit BoxProxyOpreation(QObject *parent = nullptr);

    // The notification file shared by every account's windows and the file
    // manager.
    static constexpr const char sharedPath[] = "/tmp/box-watcher";

    // Writes this process's id into "/tmp/box-watcher", which every manager
    // window and the file manager watch, and into the user's own channel
    // (userChannelPath()). Returns 0 once the shared file is open (even if
    // the write then failed), 1 when it cannot be opened; the user's channel
    // is written either way, and its failures are only logged.
    static int notify_boxGui();

    // "$XDG_RUNTIME_DIR/box-watcher": the same notice in a folder no other
    // account can reach, so that a shared file another account took over
    // never keeps the user's own windows from refreshing. Empty when the
    // runtime folder is unset, relative or not the user's own private one.
    static QByteArray userChannelPath();

Q_SIGNALS:
    void click_Action();
};
