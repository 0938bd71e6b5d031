// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProcScanner.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Serves every scan request from as few walks of /proc as possible. A walk
// runs on a worker thread; requests that arrive meanwhile wait for the next
// walk, which answers all of them together. However many callers ask, at
// most one walk runs, and the main thread stays free for the bus.
class ScanQueue : public QObject
{
    Q_OBJECT
public:
    // `result` is null when /proc could not be read.
    using Done = std::function<void(std::shared_ptr<const ProcScanner::Result> result)>;

    explicit ScanQueue(QObject *parent = nullptr);

    // `prefix` ends in "/", named in the mount namespace `mountNamespace`
    // (0: the daemon's own). `done` runs on this object's thread.
    void enqueue(const std::string &prefix, ino_t mountNamespace, Done done);
    bool isWalking() const { return m_walking; }

private:
    struct Waiting
    {
        std::string prefix;
        ino_t mountNamespace;
        Done done;
    };
    void start_walk();

    std::vector<Waiting> m_waiting;
    bool m_walking = false;
};
