// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace Box {

// Files in shared, world-writable directories such as /tmp.
//
// Anyone can plant a symlink, FIFO, device or hard link at a well-known path
// there, and the process runs with umask 0. So every open refuses to follow a
// final symlink, refuses anything that is not a regular file with exactly one
// link (a planted hard link would have us write another file), and gives a
// file it creates exactly the mode asked for, whatever the umask.
class SafeFile
{
public:
    enum Owner {
        AnyOwner, // shared files that every account writes
        OwnOnly,  // refuse a file another account made
    };

    // Opens `path` with `access` (O_RDONLY, O_WRONLY or O_RDWR), creating it
    // with `mode` when it is missing and `create` is true. Returns a file
    // descriptor (close-on-exec) or -1; every failure is logged with its cause
    // and leaves errno set (EPERM for a file of another account).
    static int open(const QByteArray &path, int access, mode_t mode, bool create = true,
                    Owner owner = AnyOwner);

    // Replaces the whole content of the open file `fd` with `data`. The new
    // bytes are written before the file is cut to length, so a concurrent
    // reader never sees an empty file. Returns 0 or -1 (logged).
    static int replaceContent(int fd, const QByteArray &data);

    // open() + replaceContent() + close(). Returns 0 or -1 (logged).
    static int writeWhole(const QByteArray &path, const QByteArray &data, mode_t mode);
};

} // namespace Box
