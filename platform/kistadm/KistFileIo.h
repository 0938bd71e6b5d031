// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kist {

// File operations that never follow a symlink planted in their way and that
// make every write durable before it becomes visible. Results are 0 or a
// negated kist::Error; the cause is logged.
class KistFileIo
{
public:
    static int makeDirs(const std::string &path, unsigned mode);
    // Writes through a temporary file, fsync and rename, then syncs the
    // directory, so readers see the old or the new content, never a mix.
    // `durable` false skips both syncs, for a step whose loss in a power
    // cut is harmless because the step before it can be redone.
    // `syncDirectory` false leaves the directory sync to a following write
    // into the same directory.
    static int writeAtomic(const std::string &dir, const std::string &name,
                           const std::string &data, unsigned mode, bool durable = true,
                           bool syncDirectory = true);
    // 0 = read, 1 = does not exist, < 0 = error.
    static int readFile(const std::string &path, std::string &out, size_t maxBytes);
    static int syncDir(const std::string &path);
    static int listDir(const std::string &path, std::vector<std::string> &names);
    static int listDirAt(int dirFd, std::vector<std::string> &names);
    // Removes `name` below the directory `parentFd` with everything inside,
    // making read-only directories writable on the way.
    static int removeTreeAt(int parentFd, const char *name);
    static int removeTree(const std::string &path);
    // Empties the directory but keeps it.
    static int removeContents(int dirFd);
    static bool exists(const std::string &path);
    static bool isDir(const std::string &path);
    static std::string randomSuffix();
    static int syncFs(int fd);
    // Marks a step that is now on disk. With the test-only switch
    // KISTADM_TEST_KILL_AT=N the process kills itself at the N-th such
    // step, so a test can stop a change between any two durable steps.
    static void durablePoint();
};

} // namespace kist
