// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// One walk of /proc that answers any number of box prefixes at once, so
// that callers asking at the same time share its cost. It runs off the
// daemon's main thread and touches nothing of the daemon's state.
//
// A process counts for a prefix when it lives in the mount namespace the
// prefix was named in (the same path elsewhere names a different file).
// What it holds: every open
// descriptor, and, when `Holds::All`, its working directory and its
// writable shared mappings, which keep a file busy without a descriptor.
class ProcScanner
{
public:
    enum class Holds { Descriptors, All };

    // What one prefix collected. Paths are the raw bytes after the prefix,
    // each once, in first-seen order; uids are the holders' (a path held by
    // several accounts has its other uids in `moreUids`).
    struct Result
    {
        std::deque<std::string> paths;
        std::vector<uid_t> firstUid;
        std::unordered_map<size_t, std::vector<uid_t>> moreUids;
        std::vector<std::pair<pid_t, uid_t>> pids;
        size_t pathBytes = 0;

        bool heldBy(size_t index, uid_t uid) const;
    };

    // Prefixes end in "/". `namespaces` holds each prefix's mount namespace
    // (the inode of its ns/mnt); 0, or none given, is the walker's own.
    // Returns false when /proc cannot be read.
    static bool scan(const std::vector<std::string> &prefixes, Holds holds, std::vector<Result> &results,
                     const std::vector<ino_t> &namespaces = {});
    static ino_t mountNamespaceOf(pid_t pid);

private:
    struct Collector;
};
