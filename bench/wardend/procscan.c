// SPDX-License-Identifier: GPL-3.0-or-later
// The lower bound for an open-file scan: every descriptor of every process
// read once with readlink, compared against the prefix, counted. No
// duplicates removed, nothing kept.
#include "procscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// Returns how many descriptors match, or -1 only when /proc itself cannot be opened; unreadable
// processes are skipped, not errors.
long procscan_count(const char *prefix)
{
    const size_t prefixLen = strlen(prefix);
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    long matches = 0;
    char path[PATH_MAX];
    char target[PATH_MAX];
    struct dirent *p;
    while ((p = readdir(proc))) {
        // Only the first character is checked: entries such as "self" are skipped, and any entry
        // starting with a digit is taken as a process.
        if (p->d_name[0] < '0' || p->d_name[0] > '9')
            continue;
        snprintf(path, sizeof path, "/proc/%s/fd", p->d_name);
        DIR *fds = opendir(path);
        // A process that exits after being listed, or whose descriptor directory may not be read,
        // is skipped without failing the count.
        if (!fds)
            continue;
        struct dirent *f;
        while ((f = readdir(fds))) {
            if (f->d_name[0] == '.')
                continue;
            snprintf(path, sizeof path, "/proc/%s/fd/%s", p->d_name, f->d_name);
            // readlink writes no terminator, so only the first n bytes are compared; a failed read
            // gives -1, below any prefix length, and is not counted. Prefix "/tmp/b/" (7 bytes)
            // and target "/tmp/b/f1" (n = 9) count.
            const ssize_t n = readlink(path, target, sizeof target);
            if (n >= (ssize_t)prefixLen && memcmp(target, prefix, prefixLen) == 0)
                ++matches;
        }
        closedir(fds);
    }
    closedir(proc);
    return matches;
}

long procscan_count_at(const char *prefix)
{
    const size_t prefixLen = strlen(prefix);
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    long matches = 0;
    char path[64];
    char target[PATH_MAX];
    struct dirent *p;
    while ((p = readdir(proc))) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9')
            continue;
        size_t len = strlen(p->d_name);
        // path must hold the pid, "/fd" and the terminator, four bytes past the name: a
        // 60-character name fits exactly in 64, and longer names are skipped.
        if (len > sizeof path - 4)
            continue;
        memcpy(path, p->d_name, len);
        memcpy(path + len, "/fd", 4);
        // Resolved relative to the open /proc directory, so only "<pid>/fd" is walked, not "/proc"
        // again.
        const int dfd = openat(dirfd(proc), path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0)
            continue;
        DIR *fds = fdopendir(dfd);
        // On failure dfd is still open here and must be closed; on success closedir() below closes
        // it.
        if (!fds) {
            close(dfd);
            continue;
        }
        struct dirent *f;
        while ((f = readdir(fds))) {
            if (f->d_name[0] == '.')
                continue;
            // dfd stays valid for the whole loop because fdopendir() took it over and the stream
            // is still open.
            const ssize_t n = readlinkat(dfd, f->d_name, target, sizeof target);
            if (n >= (ssize_t)prefixLen && memcmp(target, prefix, prefixLen) == 0)
                ++matches;
        }
        closedir(fds);
    }
    closedir(proc);
    return matches;
}
