// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistFileIo.h"

#include "KistError.h"
#include "KistLog.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace kist {

// Logs the operation, the path and the errno text, then returns the mapped error negated.
static int fail(const char *what, const std::string &path, int errnum)
{
    log_error("%s %s: %s", what, path.c_str(), strerror(errnum));
    return -error_from_errno(errnum);
}

int KistFileIo::makeDirs(const std::string &path, unsigned mode)
{
    // Only absolute paths are accepted, so every prefix checked below starts at the root.
    if (path.empty() || path[0] != '/')
        return -ErrInvalidArgument;
    // Walks each prefix in turn: for "/home/u/.box" it checks "/home", then "/home/u", then
    // "/home/u/.box".
    size_t pos = 1;
    while (pos <= path.size()) {
        const size_t next = path.find('/', pos);
        const std::string part = path.substr(0, next == std::string::npos ? path.size() : next);
        struct stat st;
        // lstat sees a symlink as itself; only a link that resolves to a directory passes below.
        if (lstat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                // A symlinked ~/.local is common and fine; only reject what
                // is not a directory at all.
                if (!(S_ISLNK(st.st_mode) && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
                    return fail("not a directory:", part, ENOTDIR);
            }
        } else if (errno == ENOENT) {
            // EEXIST covers another process creating the directory between lstat and mkdir.
            if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
                return fail("cannot create directory", part, errno);
            // Sets the exact mode, since the umask reduces mkdir's mode; existing directories keep
            // theirs.
            if (fchmodat(AT_FDCWD, part.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
                return fail("cannot set the mode of", part, errno);
        } else {
            return fail("cannot examine", part, errno);
        }
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return 0;
}

std::string KistFileIo::randomSuffix()
{
    unsigned char b[8];
    // Eight bytes give sixteen hex characters.
    if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        // Only uniqueness matters here, not secrecy.
        const unsigned long v = static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(time(nullptr));
        memcpy(b, &v, sizeof v < sizeof b ? sizeof v : sizeof b);
    }
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

int KistFileIo::syncDir(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot open directory", path, errno);
    const int rc = fsync(fd);
    // errno is saved before close can change it.
    const int e = errno;
    close(fd);
    if (rc != 0)
        return fail("cannot sync directory", path, e);
    durablePoint();
    return 0;
}

void KistFileIo::durablePoint()
{
    // The switch is read once per process; an unset, zero or unparsable value disables it.
    static const long killAt = [] {
        const char *v = getenv("KISTADM_TEST_KILL_AT");
        return v ? strtol(v, nullptr, 10) : 0L;
    }();
    static long reached = 0;
    // The counter spans every durable step of the process, so N=3 kills it right after the third
    // fsync or sync.
    if (killAt > 0 && ++reached == killAt)
        kill(getpid(), SIGKILL);
}

int KistFileIo::writeAtomic(const std::string &dir, const std::string &name,
                            const std::string &data, unsigned mode, bool durable, bool syncDirectory)
{
    // The temporary file gets a hidden name in the same directory, so the rename stays within one
    // file system.
    const std::string tmp = dir + "/." + name + ".tmp-" + randomSuffix();
    // O_EXCL and O_NOFOLLOW refuse an existing file or a planted symlink at that name.
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return fail("cannot create", tmp, errno);
    size_t done = 0;
    int rc = 0;
    // write may take fewer bytes than asked or be interrupted; the loop continues until everything
    // is written.
    while (done < data.size()) {
        const ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            rc = fail("cannot write", tmp, errno);
            break;
        }
        done += static_cast<size_t>(w);
    }
    // fchmod sets the exact mode, which the umask reduced at open.
    if (rc == 0 && fchmod(fd, mode) != 0)
        rc = fail("cannot set the mode of", tmp, errno);
    if (rc == 0 && durable) {
        if (fsync(fd) != 0)
            rc = fail("cannot sync", tmp, errno);
        else
            durablePoint();
    }
    // A close error is reported only if nothing failed earlier, which keeps the first cause.
    if (close(fd) != 0 && rc == 0)
        rc = fail("cannot close", tmp, errno);
    const std::string target = dir + "/" + name;
    // The rename makes the new content visible; until it runs, readers still see the old file.
    if (rc == 0 && rename(tmp.c_str(), target.c_str()) != 0)
        rc = fail("cannot rename into place", target, errno);
    // Any failure removes the temporary file, and the target stays as it was.
    if (rc != 0) {
        unlink(tmp.c_str());
        return rc;
    }
    return durable && syncDirectory ? syncDir(dir) : 0;
}

int KistFileIo::readFile(const std::string &path, std::string &out, size_t maxBytes)
{
    // O_NOFOLLOW makes a symlink at the path an error instead of following it.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing file returns 1 and leaves out untouched; out is cleared only once the file is
        // open.
        if (errno == ENOENT)
            return 1;
        return fail("cannot open", path, errno);
    }
    out.clear();
    char buf[8192];
    for (;;) {
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            close(fd);
            return fail("cannot read", path, e);
        }
        if (r == 0)
            break;
        out.append(buf, static_cast<size_t>(r));
        // The size is checked after each chunk, so a file of exactly maxBytes passes and one byte
        // more fails with -ErrRecord.
        if (out.size() > maxBytes) {
            close(fd);
            log_error("%s is larger than expected", path.c_str());
            return -ErrRecord;
        }
    }
    close(fd);
    return 0;
}

int KistFileIo::listDir(const std::string &path, std::vector<std::string> &names)
{
    names.clear();
    DIR *d = opendir(path.c_str());
    if (!d) {
        // A missing directory yields an empty list and 0.
        if (errno == ENOENT)
            return 0;
        return fail("cannot list", path, errno);
    }
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return 0;
}

int KistFileIo::listDirAt(int dirFd, std::vector<std::string> &names)
{
    names.clear();
    // closedir closes the descriptor it was given, so a duplicate keeps the caller's dirFd open.
    const int dupFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0)
        return fail("cannot duplicate a descriptor of", "a directory", errno);
    DIR *d = fdopendir(dupFd);
    if (!d) {
        close(dupFd);
        return fail("cannot list", "a directory", errno);
    }
    // A duplicate shares the offset: start from the top whoever read before.
    rewinddir(d);
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return 0;
}

int KistFileIo::removeContents(int dirFd)
{
    std::vector<std::string> names;
    const int rc = listDirAt(dirFd, names);
    if (rc != 0)
        return rc;
    // Names are collected first and removed afterwards; the first failure stops the loop and the
    // later entries stay.
    for (const std::string &n : names) {
        const int rc = removeTreeAt(dirFd, n.c_str());
        if (rc != 0)
            return rc;
    }
    return 0;
}

int KistFileIo::removeTreeAt(int parentFd, const char *name)
{
    struct stat st;
    // A missing entry counts as removed, so a repeat or a concurrent removal is not an error.
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : fail("cannot examine", name, errno);
    if (S_ISDIR(st.st_mode)) {
        // A directory without owner read, write or search cannot be listed or emptied, so those
        // bits are added first.
        if ((st.st_mode & 0700) != 0700)
            fchmodat(parentFd, name, (st.st_mode & 07777) | 0700, AT_SYMLINK_NOFOLLOW);
        // O_NOFOLLOW refuses the name if it was swapped for a symlink after fstatat.
        const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail("cannot open directory", name, errno);
        const int rc = removeContents(fd);
        close(fd);
        if (rc != 0)
            return rc;
        if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
            return fail("cannot remove directory", name, errno);
        return 0;
    }
    // Symlinks and other non-directories are unlinked themselves and never followed.
    if (unlinkat(parentFd, name, 0) != 0 && errno != ENOENT)
        return fail("cannot remove", name, errno);
    return 0;
}

int KistFileIo::removeTree(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return -ErrInvalidArgument;
    // "/a" has parent "/"; "/home/u/x" has parent "/home/u" and name "x".
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : fail("cannot open directory", parent, errno);
    const int rc = removeTreeAt(fd, path.c_str() + slash + 1);
    close(fd);
    return rc;
}

bool KistFileIo::exists(const std::string &path)
{
    struct stat st;
    // With lstat, a dangling symlink still exists, and in isDir a symlink to a directory is not a
    // directory.
    return lstat(path.c_str(), &st) == 0;
}

bool KistFileIo::isDir(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int KistFileIo::syncFs(int fd)
{
    // Flushes the whole file system holding fd, not only that file.
    if (syncfs(fd) != 0)
        return fail("cannot flush the file system of", "a box", errno);
    durablePoint();
    return 0;
}

} // namespace kist
