// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistArchiver.h"

#include "KistArchiveLib.h"
#include "KistError.h"
#include "KistFileIo.h"
#include "KistLog.h"
#include "KistSealStream.h"
#include "KistXattr.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kist {

namespace {

// The state of one walk, shared by every helper below: a walk either only fills `seen` (snapshot)
// or also writes each entry through `ar` into `writer` (seal).
struct Context {
    // Begun by seal on the output descriptor and the box key, fed only by writeCallback, and
    // finished only after the archive closes without error.
    KistSealWriter writer;
    // Null for a walk that only takes a snapshot.
    struct archive *ar = nullptr;
    // Each path reached, relative to the box, with its state; an entry removed before it could be
    // examined is left out.
    KistArchiver::Snapshot *seen = nullptr;
    // Where a mode is noted before it is opened up; -1 means nothing is noted.
    int relaxLogFd = -1;
    std::vector<char> buf;
    std::vector<char> zeros;
    // The first path archived for each device and inode of a regular file with more than one link;
    // every later name becomes a hard link entry to it.
    std::map<std::pair<dev_t, ino_t>, std::string> links;
    // The first failure; once set, archiveFail returns it as it is.
    int error = 0;
};

// libarchive's output callback: it reports the whole length as written, or keeps the writer's
// error in the context and returns -1 so that libarchive fails the call it was inside.
la_ssize_t writeCallback(struct archive *, void *client, const void *data, size_t len)
{
    auto *ctx = static_cast<Context *>(client);
    const int rc = ctx->writer.write(data, len);
    if (rc != 0) {
        ctx->error = rc;
        return -1;
    }
    return static_cast<la_ssize_t>(len);
}

// Logs libarchive's message and sets -ErrIo only when nothing failed before, so a writer error
// kept by writeCallback (say a full disk) is what the caller gets, not a generic archive error.
int archiveFail(Context &ctx, const char *what, const std::string &path)
{
    if (ctx.error == 0) {
        log_error("%s %s: %s", what, path.c_str(), la::error_string(ctx.ar));
        ctx.error = -ErrIo;
    }
    return ctx.error;
}

// Size, hard link and symlink targets are left to the callers; the mode carries the file type bits
// as well.
void fillEntry(struct archive_entry *e, const std::string &path, const struct stat &st)
{
    la::entry_set_pathname(e, path.c_str());
    la::entry_set_mode(e, st.st_mode);
    la::entry_set_uid(e, st.st_uid);
    la::entry_set_gid(e, st.st_gid);
    la::entry_set_mtime(e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    la::entry_set_atime(e, st.st_atim.tv_sec, st.st_atim.tv_nsec);
}

int changed(const std::string &path)
{
    log_error("%s changed while the box was being locked", path.c_str());
    return -ErrChanged;
}

// Equal device, inode, mode, size and modification time; a folder's size counts as 0 through
// stateOf.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return KistArchiver::stateOf(a) == KistArchiver::stateOf(b);
}

// Never blocks on a fifo and never follows a symlink that was swapped in
// after the entry was examined.
int openEntry(int dirFd, const char *name)
{
    return openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Appends "mode TAB path NUL" with the mode in octal, for example "200\tdocs/a" followed by a NUL
// for mode 0200, which restoreModes reads back; a short write only warns.
void logRelax(Context &ctx, const std::string &path, mode_t mode)
{
    if (ctx.relaxLogFd < 0)
        return;
    char head[16];
    snprintf(head, sizeof head, "%o\t", static_cast<unsigned>(mode & 07777));
    const std::string entry = head + path + std::string(1, '\0');
    if (write(ctx.relaxLogFd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()))
        log_warning("cannot note the mode of %s before opening it up", path.c_str());
}

// The data extents of a file, in order; one extent over the whole file
// when it has no holes (or the file system cannot tell).
int dataExtents(int fd, const std::string &path, off_t size, std::vector<std::pair<off_t, off_t>> &out)
{
    // Alternates SEEK_DATA and SEEK_HOLE from 0: for a 10000-byte file with data at 0..4096 and
    // 8192..10000 it gives {0,4096} and {8192,10000}.
    out.clear();
    off_t pos = 0;
    while (pos < size) {
        const off_t data = lseek(fd, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // a hole up to the end
            if (errno == EINVAL || errno == EOPNOTSUPP) {
                out.assign(1, { 0, size });
                return 0;
            }
            log_error("cannot find the data of %s in the box: %s", path.c_str(), strerror(errno));
            return -error_from_errno(errno);
        }
        if (data >= size)
            break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            log_error("cannot find the holes of %s in the box: %s", path.c_str(), strerror(errno));
            return -error_from_errno(errno);
        }
        // The file may have grown since it was examined; the extents never go past the size being
        // archived.
        hole = std::min(hole, size);
        out.emplace_back(data, hole);
        pos = hole;
    }
    return 0;
}

int writeFile(Context &ctx, int dirFd, const char *name, const std::string &path, const struct stat &st)
{
    int fd = openEntry(dirFd, name);
    bool relaxed = false;
    // Tried only when the open was refused and the caller owns the file; the mode is noted before
    // it is changed, so restoreModes can close it again if this process dies in between.
    if (fd < 0 && errno == EACCES && st.st_uid == geteuid()) {
        // The owner's own unreadable file: its mode is kept in the archive.
        logRelax(ctx, path, st.st_mode);
        if (fchmodat(dirFd, name, (st.st_mode & 07777) | 0400, AT_SYMLINK_NOFOLLOW) == 0) {
            relaxed = true;
            fd = openEntry(dirFd, name);
        }
    }
    // The mode is put back right after the open attempt, before any data is read; the descriptor
    // already open stays readable.
    if (relaxed)
        fchmodat(dirFd, name, st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
    if (fd < 0) {
        // These errors mean the name no longer holds the entry that was examined (a symlink put in
        // its place, or the entry removed).
        if (errno == ELOOP || errno == ENOENT || errno == ENXIO)
            return changed(path);
        log_error("cannot read %s in the box: %s", path.c_str(), strerror(errno));
        return -error_from_errno(errno);
    }
    struct stat opened;
    // The opened descriptor must still be the regular file examined by walk, checked by identity,
    // mode, size and time.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(opened, st)) {
        close(fd);
        return changed(path);
    }
    KistXattr::List attrs;
    std::vector<std::pair<off_t, off_t>> extents;
    int rc = KistXattr::readFd(fd, path, attrs); // never 1: the file is open
    if (rc == 0)
        rc = dataExtents(fd, path, st.st_size, extents);
    if (rc != 0) {
        close(fd);
        return rc;
    }
    struct archive_entry *e = la::entry_new();
    fillEntry(e, path, st);
    la::entry_set_size(e, st.st_size);
    KistXattr::addTo(e, attrs);
    // Only the data is written; the holes between come back as holes.
    const bool sparse = st.st_size > 0 && !(extents.size() == 1 && extents[0].first == 0 && extents[0].second == st.st_size);
    if (sparse) {
        for (const auto &x : extents)
            la::entry_sparse_add_entry(e, x.first, x.second - x.first);
        // When the data stops short of the end, a zero-length extent at the size marks the full
        // length: size 10000 with only {0,4096} adds (10000, 0).
        if (extents.empty() || extents.back().second < st.st_size)
            la::entry_sparse_add_entry(e, st.st_size, 0);
    }
    if (la::write_header(ctx.ar, e) != ARCHIVE_OK)
        rc = archiveFail(ctx, "cannot archive", path);
    // The archive takes the whole length in order and skips the holes
    // itself; they are given as zeros that are never read from the disk.
    int64_t pos = 0, left = st.st_size;
    // One pass more than there are extents, with both ends at the size, writes the zeros of a
    // trailing hole; for {0,4096},{8192,10000} pass 0 reads 4096 bytes, pass 1 gives 4096 zeros
    // then reads 1808 bytes, and pass 2 finds `left` at 0.
    for (size_t x = 0; rc == 0 && x <= extents.size() && left > 0; ++x) {
        const int64_t dataStart = x < extents.size() ? extents[x].first : st.st_size;
        const int64_t dataEnd = x < extents.size() ? extents[x].second : st.st_size;
        while (rc == 0 && pos < dataStart) {
            // Zeros go out in pieces of at most the zero buffer, 64 KiB as set by seal.
            const size_t take = static_cast<size_t>(std::min<int64_t>(dataStart - pos, ctx.zeros.size()));
            if (la::write_data(ctx.ar, ctx.zeros.data(), take) < 0)
                rc = archiveFail(ctx, "cannot archive", path);
            pos += static_cast<int64_t>(take);
            left -= static_cast<int64_t>(take);
        }
        while (rc == 0 && pos < dataEnd) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(dataEnd - pos, ctx.buf.size()));
            const ssize_t r = pread(fd, ctx.buf.data(), want, pos);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                log_error("cannot read %s in the box: %s", path.c_str(), strerror(errno));
                rc = -error_from_errno(errno);
                break;
            }
            // A read of 0 bytes stops this extent; `pos` stays below `dataEnd`, the outer loop
            // stops, and the remaining `left` marks the file as changed.
            if (r == 0)
                break; // shrunk: caught below
            if (la::write_data(ctx.ar, ctx.buf.data(), static_cast<size_t>(r)) < 0)
                rc = archiveFail(ctx, "cannot archive", path);
            pos += r;
            left -= r;
        }
        if (pos < dataEnd)
            break;
    }
    // A file written to while it was read would come back torn; the lock
    // is given up instead and the plaintext stays where it is.
    struct stat after;
    // Every byte of the examined size must have gone out and the file must still match its first
    // state, so a write during the read (even one that keeps the size) gives up the lock.
    if (rc == 0 && (left > 0 || fstat(fd, &after) != 0 || !sameFile(after, st)))
        rc = changed(path);
    la::entry_free(e);
    close(fd);
    return rc;
}

// Writes an entry with a header only; the entry is freed whether or not the write succeeds.
int addEntry(Context &ctx, struct archive_entry *e, const std::string &path)
{
    int rc = 0;
    if (la::write_header(ctx.ar, e) != ARCHIVE_OK)
        rc = archiveFail(ctx, "cannot archive", path);
    la::entry_free(e);
    return rc;
}

struct archive_entry *newEntry(const std::string &path, const struct stat &st)
{
    struct archive_entry *e = la::entry_new();
    fillEntry(e, path, st);
    return e;
}

// A symlink or fifo is never opened; its attributes (an ACL on a fifo,
// a label on a link) are read through its folder.
int addSpecial(Context &ctx, int dirFd, const std::string &name, struct archive_entry *e, const std::string &path)
{
    KistXattr::List attrs;
    const int rc = KistXattr::readAt(dirFd, name.c_str(), path, attrs);
    if (rc != 0) {
        la::entry_free(e);
        return rc == 1 ? changed(path) : rc;
    }
    KistXattr::addTo(e, attrs);
    return addEntry(ctx, e, path);
}

// Depth-first over one folder: each entry is examined without following links and recorded in
// `seen`, and a folder's header goes out before its contents so that they can be restored under
// it; the first error stops the whole walk.
int walk(Context &ctx, int dirFd, const std::string &prefix)
{
    std::vector<std::string> names;
    const int listed = KistFileIo::listDirAt(dirFd, names);
    if (listed != 0)
        return listed;

    const bool archiving = ctx.ar != nullptr;
    for (const std::string &name : names) {
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            log_error("cannot examine %s in the box: %s", path.c_str(), strerror(errno));
            return -error_from_errno(errno);
        }
        // Recorded in both modes and before any check, so a snapshot also lists sockets, devices
        // and links that it does not open.
        ctx.seen->emplace(path, KistArchiver::stateOf(st));
        int rc = 0;
        // Only while archiving: the first name of a multiply-linked file carries the data and the
        // later names are size-0 hard link entries pointing at it.
        if (archiving && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            auto key = std::make_pair(st.st_dev, st.st_ino);
            auto it = ctx.links.find(key);
            if (it != ctx.links.end()) {
                struct archive_entry *e = newEntry(path, st);
                la::entry_set_hardlink(e, it->second.c_str());
                la::entry_set_size(e, 0);
                if ((rc = addEntry(ctx, e, path)) != 0)
                    return rc;
                continue;
            }
            ctx.links.emplace(key, path);
        }
        if (S_ISREG(st.st_mode)) {
            if (archiving)
                rc = writeFile(ctx, dirFd, name.c_str(), path, st);
        } else if (S_ISDIR(st.st_mode)) {
            int sub = -1;
            // The owner's own closed folder is opened up for the walk (its
            // entries are looked up through it) and closed again after.
            const bool relax = (st.st_mode & 0500) != 0500 && st.st_uid == geteuid();
            if (relax) {
                logRelax(ctx, path, st.st_mode);
                fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | 0700, AT_SYMLINK_NOFOLLOW);
            }
            sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                // On failure `sub` stays -1, so the checks below are skipped and nothing is
                // closed.
                rc = errno == ELOOP || errno == ENOTDIR || errno == ENOENT
                    ? changed(path)
                    : (log_error("cannot open %s in the box: %s", path.c_str(), strerror(errno)),
                       -error_from_errno(errno));
            }
            struct stat opened;
            // The folder opened must be the one examined, by device and inode, or the walk gives
            // up as for a change.
            if (rc == 0 && (fstat(sub, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev))
                rc = changed(path);
            if (rc == 0 && archiving) {
                KistXattr::List attrs;
                struct archive_entry *e = newEntry(path, st);
                if ((rc = KistXattr::readFd(sub, path, attrs)) == 0) {
                    KistXattr::addTo(e, attrs);
                    rc = addEntry(ctx, e, path);
                } else {
                    la::entry_free(e);
                }
            }
            // The contents are walked while the folder is still opened up; its mode is put back
            // only after the walk and the close.
            if (rc == 0)
                rc = walk(ctx, sub, path);
            if (sub >= 0)
                close(sub);
            if (relax)
                fchmodat(dirFd, name.c_str(), st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
        } else if (S_ISLNK(st.st_mode)) {
            if (!archiving)
                continue;
            // Two bytes more than the examined length and a read of one more than it, so a target
            // that grew since shows up as a length mismatch.
            std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
            const ssize_t n = readlinkat(dirFd, name.c_str(), target.data(), target.size() - 1);
            if (n < 0) {
                log_error("cannot read the link %s in the box: %s", path.c_str(), strerror(errno));
                return -error_from_errno(errno);
            }
            if (n != st.st_size)
                return changed(path);
            target[static_cast<size_t>(n)] = 0;
            struct archive_entry *e = newEntry(path, st);
            la::entry_set_symlink(e, target.data());
            rc = addSpecial(ctx, dirFd, name, e, path);
        } else if (S_ISFIFO(st.st_mode)) {
            if (archiving)
                rc = addSpecial(ctx, dirFd, name, newEntry(path, st), path);
        } else if (archiving) {
            // Sockets and device nodes hold no data; refusing keeps the
            // promise that locking never drops anything silently.
            log_error("%s in the box is a socket or device and cannot be sealed", path.c_str());
            // Only while archiving; a snapshot records such entries without refusing them.
            return -ErrUnsupportedFile;
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace

// The state two walks compare; a folder's size is kept out as 0, so only its identity, mode and
// time count.
KistArchiver::EntryState KistArchiver::stateOf(const struct stat &st)
{
    return { st.st_dev, st.st_ino, st.st_mode, S_ISDIR(st.st_mode) ? 0 : st.st_size, st.st_mtim };
}

// Walks without an archive: no file is opened, but closed folders of the caller are still opened
// up, and noted in the relax log if one is given.
int KistArchiver::snapshot(int boxFd, Snapshot &out, int relaxLogFd)
{
    out.clear();
    Context ctx;
    ctx.seen = &out;
    ctx.relaxLogFd = relaxLogFd;
    return walk(ctx, boxFd, std::string());
}

// Reads back the relax log written by logRelax and puts each mode back, relative to `rootFd`:
// "700\tdocs/a" opens "docs" and sets "a" to 0700; a record without a tab or path is skipped, and
// a folder on the way that cannot be opened skips its record.
void KistArchiver::restoreModes(int rootFd, const std::string &relaxLog)
{
    size_t pos = 0;
    while (pos < relaxLog.size()) {
        const size_t end = relaxLog.find('\0', pos);
        if (end == std::string::npos)
            break; // cut short by the kill
        const std::string entry = relaxLog.substr(pos, end - pos);
        pos = end + 1;
        const size_t tab = entry.find('\t');
        if (tab == std::string::npos || tab + 1 >= entry.size())
            continue;
        const unsigned long mode = strtoul(entry.substr(0, tab).c_str(), nullptr, 8) & 07777;
        // Each folder on the way is opened without following a symlink.
        std::string rest = entry.substr(tab + 1);
        // A duplicate, because each step of the descent closes the descriptor it leaves.
        int dirFd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
        size_t slash;
        while (dirFd >= 0 && (slash = rest.find('/')) != std::string::npos) {
            const int sub = openat(dirFd, rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(dirFd);
            dirFd = sub;
            rest.erase(0, slash + 1);
        }
        if (dirFd < 0)
            continue;
        // A final name of "." or ".." is never changed; only a change that succeeds is logged.
        if (rest != "." && rest != ".." && fchmodat(dirFd, rest.c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) == 0)
            log_warning("closed %s again after an interrupted lock", entry.c_str() + tab + 1);
        close(dirFd);
    }
}

// The steps run in order: load libarchive, begin the writer, set up the pax archive, walk the box,
// close the archive, finish the writer; `sealed` is filled during the walk, and any failure
// returns before the writer is finished.
int KistArchiver::seal(int boxFd, int outFd, const std::string &boxPub, Snapshot &sealed, int relaxLogFd)
{
    sealed.clear();
    int rc = la::load();
    if (rc != 0)
        return rc;
    Context ctx;
    ctx.seen = &sealed;
    ctx.relaxLogFd = relaxLogFd;
    rc = ctx.writer.begin(outFd, boxPub);
    if (rc != 0)
        return rc;
    ctx.buf.resize(KistSealStream::kChunkSize);
    ctx.zeros.assign(64 * 1024, 0);
    ctx.ar = la::write_new();
    if (!ctx.ar)
        return -ErrNoMemory;
    // pax keeps long names, large files and nanosecond times exactly.
    la::write_set_format_pax(ctx.ar);
    // File names are bytes, whatever the locale of the caller; kistsm runs
    // in "C" and must not trip over a Chinese or Latin-1 name.
    la::write_set_format_option(ctx.ar, "pax", "hdrcharset", "BINARY");
    // One copy of each extended attribute is enough for our own reader.
    la::write_set_format_option(ctx.ar, "pax", "xattrheader", "LIBARCHIVE");
    // 0 makes libarchive hand data to writeCallback as it comes, without grouping it into fixed
    // blocks or padding the end.
    la::write_set_bytes_per_block(ctx.ar, 0);
    if (la::write_open2(ctx.ar, &ctx, nullptr, writeCallback, nullptr, nullptr) != ARCHIVE_OK)
        rc = archiveFail(ctx, "cannot start the archive of", "the box");
    if (rc == 0)
        rc = walk(ctx, boxFd, std::string());
    if (rc == 0 && la::write_close(ctx.ar) != ARCHIVE_OK)
        rc = archiveFail(ctx, "cannot finish the archive of", "the box");
    // Freed on success and failure alike, once the archive was created.
    la::write_free(ctx.ar);
    // The writer is finished only when the whole box went into the archive, so a partial archive
    // is never completed.
    if (rc == 0)
        rc = ctx.writer.finish();
    return rc;
}

} // namespace kist
