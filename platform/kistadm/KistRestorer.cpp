// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistRestorer.h"

#include "KistArchiveLib.h"
#include "KistError.h"
#include "KistLog.h"
#include "KistSealStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kist {

namespace {

struct Context {
    KistSealReader reader;
    int error = 0;
};

la_ssize_t readCallback(struct archive *, void *client, const void **buffer)
{
    auto *ctx = static_cast<Context *>(client);
    size_t len = 0;
    const int rc = ctx->reader.next(buffer, &len);
    if (rc != 0) {
        ctx->error = rc;
        return -1;
    }
    return static_cast<la_ssize_t>(len);
}

struct DirTimes {
    std::string path;
    mode_t mode;
    struct timespec times[2];
};

bool splitSafe(const char *path, std::vector<std::string> &parts)
{
    parts.clear();
    if (!path || !*path || path[0] == '/')
        return false;
    std::string cur;
    for (const char *p = path;; ++p) {
        if (*p == '/' || *p == 0) {
            if (cur == "..")
                return false;
            if (!cur.empty() && cur != ".")
                parts.push_back(cur);
            cur.clear();
            if (*p == 0)
                break;
        } else {
            cur += *p;
        }
    }
    return !parts.empty();
}

// Opens the directory that holds the last component, refusing symlinks.
int openParent(int rootFd, const std::vector<std::string> &parts)
{
    int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int sub = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = sub;
    }
    return fd;
}

int restoreFile(struct archive *ar, int parentFd, const std::string &leaf, const std::string &path,
                struct archive_entry *e)
{
    const int fd = openat(parentFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_error("cannot create %s: %s", path.c_str(), strerror(errno));
        return -error_from_errno(errno);
    }
    int rc = 0;
    const void *block;
    size_t size;
    la_int64_t offset;
    la_int64_t kicked = 0;
    for (;;) {
        const int r = la::read_data_block(ar, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK) {
            rc = -ErrCorrupt;
            break;
        }
        const char *p = static_cast<const char *>(block);
        while (size) {
            const ssize_t w = pwrite(fd, p, size, offset);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                log_error("cannot write %s: %s", path.c_str(), strerror(errno));
                rc = -error_from_errno(errno);
                break;
            }
            p += w;
            size -= static_cast<size_t>(w);
            offset += w;
        }
        if (rc != 0)
            break;
        // Large files start their write-back early; see KistSealWriter.
        if (offset - kicked >= (8 << 20)) {
            sync_file_range(fd, kicked, offset - kicked, SYNC_FILE_RANGE_WRITE);
            kicked = offset;
        }
    }
    if (rc == 0 && ftruncate(fd, la::entry_size(e)) != 0)
        rc = -error_from_errno(errno);
    if (rc == 0) {
        struct timespec t[2] = { { la::entry_atime(e), la::entry_atime_nsec(e) },
                                 { la::entry_mtime(e), la::entry_mtime_nsec(e) } };
        fchmod(fd, la::entry_perm(e));
        futimens(fd, t);
    }
    close(fd);
    return rc;
}

} // namespace

int KistRestorer::restore(int inFd, const std::string &boxPriv, int targetFd)
{
    int rc = la::load();
    if (rc != 0)
        return rc;
    Context ctx;
    rc = ctx.reader.begin(inFd, boxPriv);
    if (rc != 0)
        return rc;
    struct archive *ar = la::read_new();
    if (!ar)
        return -ErrNoMemory;
    la::read_support_format_tar(ar);
    if (la::read_open(ar, &ctx, nullptr, readCallback, nullptr) != ARCHIVE_OK) {
        rc = ctx.error ? ctx.error : -ErrCorrupt;
        la::read_free(ar);
        return rc;
    }
    std::vector<DirTimes> dirs;
    std::vector<std::string> parts;
    for (;;) {
        struct archive_entry *e = nullptr;
        const int r = la::read_next_header(ar, &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK) {
            log_error("the sealed archive is unreadable: %s", la::error_string(ar));
            rc = ctx.error ? ctx.error : -ErrCorrupt;
            break;
        }
        const char *pathname = la::entry_pathname(e);
        if (!splitSafe(pathname, parts)) {
            log_error("the sealed archive holds an unsafe path");
            rc = -ErrCorrupt;
            break;
        }
        const std::string path = pathname;
        const int parentFd = openParent(targetFd, parts);
        if (parentFd < 0) {
            log_error("cannot open the folder of %s: %s", path.c_str(), strerror(errno));
            rc = -ErrCorrupt;
            break;
        }
        const std::string &leaf = parts.back();
        const char *hardlink = la::entry_hardlink(e);
        struct timespec t[2] = { { la::entry_atime(e), la::entry_atime_nsec(e) },
                                 { la::entry_mtime(e), la::entry_mtime_nsec(e) } };
        const mode_t type = la::entry_filetype(e);
        if (hardlink) {
            std::vector<std::string> target;
            int tfd = -1;
            if (splitSafe(hardlink, target) && (tfd = openParent(targetFd, target)) >= 0) {
                if (linkat(tfd, target.back().c_str(), parentFd, leaf.c_str(), 0) != 0) {
                    log_error("cannot restore the link %s: %s", path.c_str(), strerror(errno));
                    rc = -error_from_errno(errno);
                }
                close(tfd);
            } else {
                rc = -ErrCorrupt;
            }
        } else if (type == AE_IFREG) {
            rc = restoreFile(ar, parentFd, leaf, path, e);
        } else if (type == AE_IFDIR) {
            if (mkdirat(parentFd, leaf.c_str(), 0700) != 0) {
                log_error("cannot create %s: %s", path.c_str(), strerror(errno));
                rc = -error_from_errno(errno);
            } else {
                dirs.push_back({ path, static_cast<mode_t>(la::entry_perm(e)), { t[0], t[1] } });
            }
        } else if (type == AE_IFLNK) {
            const char *target = la::entry_symlink(e);
            if (!target || symlinkat(target, parentFd, leaf.c_str()) != 0) {
                log_error("cannot restore the symlink %s: %s", path.c_str(), strerror(errno));
                rc = target ? -error_from_errno(errno) : -ErrCorrupt;
            } else {
                utimensat(parentFd, leaf.c_str(), t, AT_SYMLINK_NOFOLLOW);
            }
        } else if (type == AE_IFIFO) {
            if (mkfifoat(parentFd, leaf.c_str(), la::entry_perm(e)) != 0) {
                log_error("cannot restore the fifo %s: %s", path.c_str(), strerror(errno));
                rc = -error_from_errno(errno);
            } else {
                fchmodat(parentFd, leaf.c_str(), la::entry_perm(e), AT_SYMLINK_NOFOLLOW);
                utimensat(parentFd, leaf.c_str(), t, AT_SYMLINK_NOFOLLOW);
            }
        } else {
            log_error("the sealed archive holds an entry of unknown type: %s", path.c_str());
            rc = -ErrCorrupt;
        }
        close(parentFd);
        if (rc == 0 && ctx.error)
            rc = ctx.error;
        if (rc != 0)
            break;
    }
    if (rc == 0 && ctx.error)
        rc = ctx.error;
    // tar stops at its end marker; the rest must still authenticate, or a
    // cut-off archive would pass unnoticed.
    while (rc == 0) {
        const void *data;
        size_t len = 0;
        rc = ctx.reader.next(&data, &len);
        if (len == 0)
            break;
    }
    la::read_free(ar);
    if (rc != 0)
        return rc;
    // Folder modes and times last: children would have changed the times,
    // and a read-only folder could not have been filled.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        std::vector<std::string> p;
        splitSafe(it->path.c_str(), p);
        const int parentFd = openParent(targetFd, p);
        if (parentFd < 0)
            continue;
        fchmodat(parentFd, p.back().c_str(), it->mode, AT_SYMLINK_NOFOLLOW);
        utimensat(parentFd, p.back().c_str(), it->times, AT_SYMLINK_NOFOLLOW);
        close(parentFd);
    }
    return 0;
}

} // namespace kist
