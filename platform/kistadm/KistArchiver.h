// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <sys/stat.h>

namespace kist {

// Writes everything below a box directory (files, folders, symlinks, fifos,
// hard links, modes and times) as a tar stream into a sealed container.
class KistArchiver
{
public:
    // What a tree looked like, entry by entry: enough to tell that nothing
    // was added, removed, rewritten or appended to since.
    struct EntryState {
        dev_t dev;
        ino_t ino;
        mode_t mode;
        off_t size;
        struct timespec mtime;
        bool operator==(const EntryState &o) const
        {
            return dev == o.dev && ino == o.ino && mode == o.mode && size == o.size
                && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
        }
        bool operator!=(const EntryState &o) const { return !(*this == o); }
    };
    using Snapshot = std::map<std::string, EntryState>;

    // The owner's own closed files and folders are opened up for an
    // instant to be read; `relaxLogFd`, when not -1, first gets each one's
    // mode and path ("%o\t%s\0"), so that a process killed in that
    // instant leaves enough behind to close them again (restoreModes).
    //
    // `boxFd` is the open box directory, `outFd` the new sealed file.
    // `sealed` receives the state of every entry as it was archived; a file
    // that changes while it is read fails the seal with -ErrChanged.
    static int seal(int boxFd, int outFd, const std::string &boxPub, Snapshot &sealed, int relaxLogFd = -1);
    // Walks the tree again, the same way seal() does.
    static int snapshot(int boxFd, Snapshot &out, int relaxLogFd = -1);
    // Gives back the modes a relax log names, below `rootFd`.
    static void restoreModes(int rootFd, const std::string &relaxLog);
    static EntryState stateOf(const struct stat &st);
};

} // namespace kist
