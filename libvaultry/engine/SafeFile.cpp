// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeFile.h"

#include "VaultryLogging.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Box {

namespace {

int closeKeepingErrno(int fd)
{
    // close may overwrite errno, so the failing call's errno is put back; returning -1 lets
    // callers return this value directly.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

} // namespace

int SafeFile::open(const QByteArray &path, int access, mode_t mode, bool create, Owner owner)
{
    // O_NONBLOCK: a FIFO planted at the path must not hang us before the
    // type check below can refuse it.
    const int base = access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    if (create) {
        // O_EXCL makes the create fail with EEXIST on anything already at the path, a symlink
        // included, so fchmod only ever touches a file this call made; an existing file falls
        // through to the plain open below and keeps its mode.
        fd = ::open(path.constData(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            // The umask may have trimmed the mode; make it exact.
            if (::fchmod(fd, mode) != 0) {
                qCWarning(lcEngine).noquote() << "chmod" << path << "failed:" << strerror(errno);
                return closeKeepingErrno(fd);
            }
        } else if (errno != EEXIST) {
            qCWarning(lcEngine).noquote() << "create" << path << "failed:" << strerror(errno);
            return -1;
        }
    }
    if (fd < 0) {
        fd = ::open(path.constData(), base);
        // With O_NOFOLLOW, ELOOP means the last path component is a symbolic link.
        if (fd < 0) {
            qCWarning(lcEngine).noquote() << "open" << path << "failed:"
                                 << (errno == ELOOP ? "it is a symbolic link" : strerror(errno));
            return -1;
        }
    }

    struct stat st;
    // The checks run on the open descriptor, so the file judged is the one that will be used, even
    // if the path is swapped meanwhile.
    if (::fstat(fd, &st) != 0) {
        qCWarning(lcEngine).noquote() << "stat" << path << "failed:" << strerror(errno);
        return closeKeepingErrno(fd);
    }
    if (!S_ISREG(st.st_mode)) {
        qCWarning(lcEngine).noquote() << "refusing" << path << ": not a regular file";
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // A file with a second name has st_nlink 2 and is refused with EMLINK.
    if (st.st_nlink != 1) {
        qCWarning(lcEngine).noquote() << "refusing" << path << ":" << st.st_nlink << "links to it, a planted hard link?";
        ::close(fd);
        errno = EMLINK;
        return -1;
    }
    if (owner == OwnOnly && st.st_uid != ::geteuid()) {
        qCWarning(lcEngine).noquote() << "refusing" << path << ": it belongs to uid" << st.st_uid << ", not to us";
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    // Regular files ignore O_NONBLOCK, but keep later I/O ordinary.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int SafeFile::replaceContent(int fd, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        // pwrite at offset done ignores the file offset and resumes after a short write: of 10
        // bytes, a first write of 6 leaves the other 4 to be written at offset 6.
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcEngine).noquote() << "write failed:" << strerror(errno);
            return -1;
        }
        done += n;
    }
    // Cutting after writing drops the old tail: 20 old bytes replaced by 10 leave bytes 10 to 19
    // removed.
    if (::ftruncate(fd, data.size()) != 0) {
        qCWarning(lcEngine).noquote() << "truncate failed:" << strerror(errno);
        return -1;
    }
    return 0;
}

int SafeFile::writeWhole(const QByteArray &path, const QByteArray &data, mode_t mode)
{
    // Creates a missing file and accepts a file of any owner.
    const int fd = open(path, O_RDWR, mode);
    if (fd < 0)
        return -1;
    const int res = replaceContent(fd, data);
    ::close(fd);
    return res;
}

} // namespace Box
