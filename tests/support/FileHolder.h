// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QStringList>

// A real process that holds files open, for tests of the open-file daemon.
// It ends with the object, or when killed.
class FileHolder
{
public:
    FileHolder() = default;
    ~FileHolder();
    FileHolder(const FileHolder &) = delete;
    FileHolder &operator=(const FileHolder &) = delete;

    // Opens each path `copies` times. `setprivArgs`, when given, runs the
    // holder through setpriv with them (root only), e.g. to hold files as
    // another uid: {"--reuid=65534", "--regid=65534", "--clear-groups"}.
    bool start(const QStringList &paths, int copies = 1, const QStringList &setprivArgs = {});
    qint64 pid() const;
    // True once the process has ended, waiting up to `ms` for it.
    bool waitForDeath(int ms);
    // True while the process runs and is no zombie.
    bool isAlive() const;
    void stop();

private:
    QProcess m_process;
};
