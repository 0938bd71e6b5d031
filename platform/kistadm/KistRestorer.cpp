// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistRestorer.h"

#include "KistArchiveLib.h"
#include "KistError.h"
#include "KistLog.h"
#include "KistSealStream.h"
#include "KistXattr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kist {

namespace {

// Carries the seal reader into libarchive's callback. error keeps the reader's own failure code so
// it can be returned instead of a generic -ErrCorrupt.
struct Context {
    KistSealReader reader;
    int error = 0;
};

// Passes libarchive the next decrypted block. On failure it stores the code and returns -1, which
// libarchive reports as a read error.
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

// A folder whose mode, times and attributes are held back until finish().
struct DirTimes {
    std::string path;
    mode_t mode;
    struct timespec times[2];
    // Given back last: a default ACL in place while the folder is filled
    // would be passed on to entries that never had it.
    KistXattr::List attrs;
};

// Splits a relative archive path into components, dropping empty and "." parts. It refuses
// absolute paths, ".." anywhere, and paths with no component left. Examples: "a//./b/" gives
// {"a","b"}; "a/../b" and "./" give false.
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
// A salvage makes the folders whose own entries were lost.
int openParent(int rootFd, const std::vector<std::string> &parts, bool make = false)
{
    // Works on a duplicate, so the caller's root fd is never closed, and each step closes the
    // folder before it. O_NOFOLLOW makes a symlinked component fail, so no entry lands outside the
    // target through a link. The result is -1, with errno set, when any step fails.
    int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        // A failing mkdirat (for example EEXIST) is ignored; the openat that follows decides.
        if (make)
            mkdirat(fd, parts[i].c_str(), 0700);
        const int sub = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = sub;
    }
    return fd;
}

int restoreFile(struct archive *ar, int parentFd, const std::string &leaf, const std::string &path,
                struct archive_entry *e)
{
    // O_EXCL with O_NOFOLLOW makes an existing name an error, including a symlink left by an
    // earlier entry, instead of overwriting or following it. Mode 0600 keeps the file writable
    // until its real mode is set.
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
        // Each block comes with its offset; a gap between blocks is never written and stays a
        // hole.
        const int r = la::read_data_block(ar, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK) {
            rc = -ErrCorrupt;
            break;
        }
        const char *p = static_cast<const char *>(block);
        while (size) {
            // Retries on EINTR and loops over short writes until the block is done.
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
    // Sets the entry's full size, which also covers a file ending in a hole that no data block
    // reached.
    if (rc == 0 && ftruncate(fd, la::entry_size(e)) != 0)
        rc = -error_from_errno(errno);
    KistXattr::List attrs;
    KistXattr::takeFrom(e, attrs);
    // Before the mode: a read-only file takes no attributes.
    if (rc == 0)
        rc = KistXattr::applyFd(fd, path, attrs);
    if (rc == 0) {
        struct timespec t[2] = { { la::entry_atime(e), la::entry_atime_nsec(e) },
                                 { la::entry_mtime(e), la::entry_mtime_nsec(e) } };
        // Failures of mode and times are ignored. Times come last so that nothing after them
        // changes them.
        fchmod(fd, la::entry_perm(e));
        futimens(fd, t);
    }
    close(fd);
    return rc;
}

// Creates the entries of an archive below a target folder, one by one.
class EntryWriter
{
public:
    // targetFd is borrowed and never closed here. In a salvage, missing parent folders are created
    // and an existing folder is reused.
    EntryWriter(int targetFd, bool salvaging) : m_targetFd(targetFd), m_salvaging(salvaging) {}

    // Restores the entry just read; its data is consumed. `path` gets its
    // name when it has a usable one. -ErrCorrupt for an entry that cannot
    // be right, another negated kist::Error for a failure of the target.
    int write(struct archive *ar, struct archive_entry *e, std::string &path);
    // Removes a file written by write() whose data turned out damaged.
    void discard(const std::string &path);
    // Folder modes, attributes and times last: children would have changed
    // the times, and a read-only folder could not have been filled.
    int finish();

private:
    int m_targetFd;
    bool m_salvaging;
    std::vector<DirTimes> m_dirs;
};

int EntryWriter::write(struct archive *ar, struct archive_entry *e, std::string &path)
{
    std::vector<std::string> parts;
    const char *pathname = la::entry_pathname(e);
    // path is filled before any check, so the caller can name even a refused entry.
    path = pathname ? pathname : "";
    if (!splitSafe(pathname, parts)) {
        log_error("the sealed archive holds an unsafe path");
        return -ErrCorrupt;
    }
    // A parent that cannot be opened, including one reached through a symlink, counts as a damaged
    // entry rather than a target failure.
    const int parentFd = openParent(m_targetFd, parts, m_salvaging);
    if (parentFd < 0) {
        log_error("cannot open the folder of %s: %s", path.c_str(), strerror(errno));
        return -ErrCorrupt;
    }
    int rc = 0;
    const std::string &leaf = parts.back();
    const char *hardlink = la::entry_hardlink(e);
    struct timespec t[2] = { { la::entry_atime(e), la::entry_atime_nsec(e) },
                             { la::entry_mtime(e), la::entry_mtime_nsec(e) } };
    const mode_t type = la::entry_filetype(e);
    // A hard link is resolved inside the target tree, so its target must already be restored.
    // linkat with flags 0 does not follow a symlink target.
    if (hardlink) {
        std::vector<std::string> target;
        int tfd = -1;
        if (splitSafe(hardlink, target) && (tfd = openParent(m_targetFd, target)) >= 0) {
            if (linkat(tfd, target.back().c_str(), parentFd, leaf.c_str(), 0) != 0) {
                log_error("cannot restore the link %s: %s", path.c_str(), strerror(errno));
                // In a salvage its target may be among the lost.
                rc = m_salvaging && errno == ENOENT ? -ErrCorrupt : -error_from_errno(errno);
            }
            close(tfd);
        } else {
            rc = -ErrCorrupt;
        }
    } else if (type == AE_IFREG) {
        rc = restoreFile(ar, parentFd, leaf, path, e);
    } else if (type == AE_IFDIR) {
        // In a salvage the folder may already exist, made by openParent for an earlier entry whose
        // folder entry was lost, so EEXIST is accepted. It is created 0700 here; the stored mode
        // is applied in finish().
        if (mkdirat(parentFd, leaf.c_str(), 0700) != 0 && !(m_salvaging && errno == EEXIST)) {
            log_error("cannot create %s: %s", path.c_str(), strerror(errno));
            rc = -error_from_errno(errno);
        } else {
            m_dirs.push_back({ path, static_cast<mode_t>(la::entry_perm(e)), { t[0], t[1] }, {} });
            KistXattr::takeFrom(e, m_dirs.back().attrs);
        }
    } else if (type == AE_IFLNK) {
        const char *target = la::entry_symlink(e);
        // The link text is stored as given and never followed here, because later opens use
        // O_NOFOLLOW.
        if (!target || symlinkat(target, parentFd, leaf.c_str()) != 0) {
            log_error("cannot restore the symlink %s: %s", path.c_str(), strerror(errno));
            rc = target ? -error_from_errno(errno) : -ErrCorrupt;
        } else {
            KistXattr::List attrs;
            KistXattr::takeFrom(e, attrs);
            rc = KistXattr::applyAt(parentFd, leaf.c_str(), path, attrs);
            utimensat(parentFd, leaf.c_str(), t, AT_SYMLINK_NOFOLLOW);
        }
    } else if (type == AE_IFIFO) {
        // After the attributes, fchmodat sets the exact stored mode, which the umask may have
        // narrowed in mkfifoat.
        if (mkfifoat(parentFd, leaf.c_str(), la::entry_perm(e)) != 0) {
            log_error("cannot restore the fifo %s: %s", path.c_str(), strerror(errno));
            rc = -error_from_errno(errno);
        } else {
            KistXattr::List attrs;
            KistXattr::takeFrom(e, attrs);
            rc = KistXattr::applyAt(parentFd, leaf.c_str(), path, attrs);
            fchmodat(parentFd, leaf.c_str(), la::entry_perm(e), AT_SYMLINK_NOFOLLOW);
            utimensat(parentFd, leaf.c_str(), t, AT_SYMLINK_NOFOLLOW);
        }
    } else {
        // Any other type, such as a device or socket, is refused as corrupt.
        log_error("the sealed archive holds an entry of unknown type: %s", path.c_str());
        rc = -ErrCorrupt;
    }
    close(parentFd);
    return rc;
}

// Best effort: removes a non-folder entry and ignores every error.
void EntryWriter::discard(const std::string &path)
{
    std::vector<std::string> parts;
    if (!splitSafe(path.c_str(), parts))
        return;
    const int parentFd = openParent(m_targetFd, parts);
    if (parentFd >= 0) {
        unlinkat(parentFd, parts.back().c_str(), 0);
        close(parentFd);
    }
}

int EntryWriter::finish()
{
    // Works in reverse order of creation. A tar lists parents before children, so a folder whose
    // mode takes away search or write permission changes only after every folder below it is done.
    for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it) {
        std::vector<std::string> p;
        splitSafe(it->path.c_str(), p);
        const int parentFd = openParent(m_targetFd, p);
        // A folder that can no longer be opened is skipped without an error.
        if (parentFd < 0)
            continue;
        // Attribute failures abort; mode and time failures are ignored.
        const int rc = KistXattr::applyAt(parentFd, p.back().c_str(), it->path, it->attrs);
        if (rc != 0) {
            close(parentFd);
            return rc;
        }
        fchmodat(parentFd, p.back().c_str(), it->mode, AT_SYMLINK_NOFOLLOW);
        utimensat(parentFd, p.back().c_str(), it->times, AT_SYMLINK_NOFOLLOW);
        close(parentFd);
    }
    return 0;
}

// What a salvage reads: the archive's plain text from a given offset on,
// chunk after chunk, with every chunk that fails authentication given as
// zeros and noted as damaged.
struct SalvageSource {
    // count is the archive's chunk total and chunk the next index to read. skip is the number of
    // bytes dropped from the first chunk of a pass. damaged is shared by every pass of one
    // salvage.
    KistSealReader *reader = nullptr;
    uint64_t count = 0;
    uint64_t chunk = 0;
    size_t skip = 0;
    std::vector<unsigned char> buf;
    std::map<uint64_t, uint64_t> *damaged = nullptr; // start -> end, in plain text
    int error = 0;
};

// Returns 0 once every chunk has been read. A chunk that reports -ErrCorrupt is zeroed for the len
// chunkAt gave, and its plain-text range is recorded: chunk 3 covers [3C, 3C + len) for chunk size
// C. skip applies only to the first chunk, so a pass can begin at a header in the middle of a
// chunk.
la_ssize_t salvageCallback(struct archive *, void *client, const void **buffer)
{
    auto *src = static_cast<SalvageSource *>(client);
    if (src->chunk >= src->count)
        return 0;
    size_t len = 0;
    bool final = false;
    const int rc = src->reader->chunkAt(src->chunk, src->buf.data(), &len, &final);
    if (rc == -ErrCorrupt) {
        memset(src->buf.data(), 0, len);
        const uint64_t at = src->chunk * KistSealStream::kChunkSize;
        (*src->damaged)[at] = at + len;
    } else if (rc != 0) {
        src->error = rc;
        return -1;
    }
    ++src->chunk;
    const size_t skip = std::min(src->skip, len);
    src->skip = 0;
    *buffer = src->buf.data() + skip;
    return static_cast<la_ssize_t>(len - skip);
}

// Needs the ustar magic at offset 257 and a matching checksum. The checksum is the sum of all 512
// bytes with the 8-byte checksum field counted as spaces, and it must equal the octal number
// stored in that field after any leading spaces.
bool validTarHeader(const unsigned char *h)
{
    if (memcmp(h + 257, "ustar", 5) != 0)
        return false;
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : h[i];
    unsigned stored = 0;
    int i = 148;
    while (i < 156 && h[i] == ' ')
        ++i;
    for (; i < 156 && h[i] >= '0' && h[i] <= '7'; ++i)
        stored = stored * 8 + (h[i] - '0');
    return stored == sum;
}

// The first offset at or after `from` where an intact tar header starts;
// UINT64_MAX when none is left.
uint64_t nextHeader(KistSealReader &reader, uint64_t count, uint64_t from, int &error)
{
    // Tar headers sit on 512-byte boundaries, so from is rounded up: 1000 becomes 1024. Chunks
    // that fail authentication are skipped, and a read error ends the search with error set.
    constexpr uint64_t C = KistSealStream::kChunkSize;
    from = (from + 511) / 512 * 512;
    std::vector<unsigned char> buf(C);
    for (uint64_t k = from / C; k < count; ++k) {
        size_t len = 0;
        bool final = false;
        const int rc = reader.chunkAt(k, buf.data(), &len, &final);
        if (rc == -ErrCorrupt)
            continue;
        if (rc != 0) {
            error = rc;
            break;
        }
        // Within the first chunk the scan starts at from's offset inside it; in later chunks it
        // starts at 0.
        for (uint64_t off = std::max(from, k * C) - k * C; off + 512 <= len; off += 512) {
            if (validTarHeader(buf.data() + off))
                return k * C + off;
        }
    }
    return UINT64_MAX;
}

// Half-open ranges meet when each starts before the other ends; every damaged range is checked in
// turn.
bool overlaps(const std::map<uint64_t, uint64_t> &damaged, uint64_t start, uint64_t end)
{
    for (const auto &d : damaged) {
        if (d.first < end && start < d.second)
            return true;
    }
    return false;
}

} // namespace

// Strict restore: any read failure, refused entry or authentication failure stops the restore.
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
    // Not salvaging, so a missing parent folder or an existing name is an error.
    EntryWriter writer(targetFd, false);
    std::string path;
    for (;;) {
        struct archive_entry *e = nullptr;
        const int r = la::read_next_header(ar, &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK) {
            log_error("the sealed archive is unreadable: %s", la::error_string(ar));
            // Prefers the seal reader's own error over the generic corrupt code when the read
            // failed there.
            rc = ctx.error ? ctx.error : -ErrCorrupt;
            break;
        }
        rc = writer.write(ar, e, path);
        // An entry can be written without complaint while the reader failed under libarchive, so
        // the stored error is checked after each entry.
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
        // Drains the reader until it returns zero bytes or an error.
        rc = ctx.reader.next(&data, &len);
        if (len == 0)
            break;
    }
    la::read_free(ar);
    // Folder modes and times are applied only when everything succeeded; on failure the target is
    // left partly filled.
    return rc != 0 ? rc : writer.finish();
}

// Recovers what it can through a random-access reader. Each pass reads entries until libarchive
// stops, then restarts at the next intact header past the damage. lost gets the paths of dropped
// entries and one line per skipped span; an error is returned only for reader or target failures.
int KistRestorer::salvage(int inFd, const std::string &boxPriv, int targetFd, std::vector<std::string> &lost)
{
    lost.clear();
    int rc = la::load();
    if (rc != 0)
        return rc;
    KistSealReader reader;
    uint64_t count = 0;
    rc = reader.beginRandomAccess(inFd, boxPriv);
    if (rc == 0)
        rc = reader.chunkCount(&count);
    if (rc != 0)
        return rc;
    std::map<uint64_t, uint64_t> damaged;
    EntryWriter writer(targetFd, true);
    // Read from the start; where a damaged chunk cut off the names of the
    // entries in it, read on from the next intact header.
    uint64_t base = 0, lastEnd = 0;
    while (rc == 0 && base != UINT64_MAX) {
        SalvageSource src;
        src.reader = &reader;
        src.count = count;
        // base is split into chunk and offset: base = C + 1536 gives chunk 1 and skip 1536.
        src.chunk = base / KistSealStream::kChunkSize;
        src.skip = base % KistSealStream::kChunkSize;
        src.buf.resize(KistSealStream::kChunkSize);
        src.damaged = &damaged;
        struct archive *ar = la::read_new();
        if (!ar)
            return -ErrNoMemory;
        la::read_support_format_tar(ar);
        int r = la::read_open(ar, &src, nullptr, salvageCallback, nullptr);
        while (r == ARCHIVE_OK && rc == 0) {
            struct archive_entry *e = nullptr;
            r = la::read_next_header(ar, &e);
            // ARCHIVE_WARN is accepted as a readable header.
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
                break;
            r = ARCHIVE_OK;
            // The entry's start in the whole archive is base plus its header position in this
            // pass, rounded up to 512.
            const uint64_t start = base + (static_cast<uint64_t>(la::read_header_position(ar)) + 511) / 512 * 512;
            std::string path;
            const int w = writer.write(ar, e, path);
            // Skips any unread data, so that end (base plus the bytes la::filter_bytes reports for
            // this pass) lies at or past the entry.
            la::read_data_skip(ar);
            const uint64_t end = base + static_cast<uint64_t>(la::filter_bytes(ar, -1));
            if (src.error)
                rc = src.error;
            else if (w == 0 && la::entry_filetype(e) == AE_IFREG && overlaps(damaged, start, end)) {
                writer.discard(path);
                lost.push_back(path);
            } else if (w == -ErrCorrupt || w == -ErrIo) {
                lost.push_back(path.empty() ? "?" : path);
            } else {
                rc = w;
            }
            lastEnd = std::max(lastEnd, end);
        }
        if (rc == 0 && src.error)
            rc = src.error;
        la::read_free(ar);
        if (rc != 0)
            break;
        // The reader stopped: at the end, or at a header it could not read.
        auto d = damaged.upper_bound(lastEnd);
        if (d != damaged.begin() && std::prev(d)->second > lastEnd)
            --d;
        if (d == damaged.end())
            break;
        int error = 0;
        base = nextHeader(reader, count, std::max(lastEnd, d->second), error);
        if (error != 0)
            rc = error;
        // With no header left, the skipped span is reported up to count chunks times the chunk
        // size.
        const uint64_t upTo = base == UINT64_MAX ? count * KistSealStream::kChunkSize : base;
        lost.push_back("(entries sealed between bytes " + std::to_string(lastEnd) + " and " + std::to_string(upTo)
                       + " of the archive, whose names were damaged)");
        // Moving lastEnd forward makes the next damaged-range search start at the new base.
        lastEnd = upTo;
    }
    // Runs even after an error, so folders restored so far still get their modes and times; its
    // own result counts only when nothing failed before it.
    const int finished = writer.finish();
    return rc != 0 ? rc : finished;
}

} // namespace kist
