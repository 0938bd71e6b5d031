// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxProxyOpreation.h"

#include "SafeFile.h"
#include "VaultryLogging.h"

#include <QByteArray>
#include <QDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Readers take the whole file as one number: no sign, no line end.
void writePid(int fd)
{
    const QByteArray pid = QByteArray::number(qint64(::getpid())).left(15);
    if (!pid.isEmpty() && Box::SafeFile::replaceContent(fd, pid) != 0)
        qCDebug(lcEngine, "write fail\n");
}

} // namespace

BoxProxyOpreation::BoxProxyOpreation(QObject *parent)
    : QObject(parent)
{
}

int BoxProxyOpreation::notify_boxGui()
{
    // Every user's manager and file manager writes this one file, so it must
    // be 0666 whatever our umask; SafeFile sets the mode exactly, and refuses
    // a symlink someone planted in /tmp to make us write a file of theirs.
    const int fd = Box::SafeFile::open(QByteArray(sharedPath), O_RDWR, 0666);
    if (fd >= 0) {
        writePid(fd);
        ::close(fd);
    } else {
        qCDebug(lcEngine, "open fail\n");
    }

    const QByteArray own = userChannelPath();
    if (!own.isEmpty()) {
        const int ownFd = Box::SafeFile::open(own, O_RDWR, 0600);
        if (ownFd >= 0) {
            writePid(ownFd);
            ::close(ownFd);
        }
    }
    return fd >= 0 ? 0 : 1;
}

QByteArray BoxProxyOpreation::userChannelPath()
{
    const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    if (!dir.startsWith('/'))
        return QByteArray();
    // Only a folder that is ours alone keeps other accounts out.
    struct stat st;
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0) {
        qCDebug(lcEngine).noquote() << "no private notification channel:" << dir << "is not a private folder of ours";
        return QByteArray();
    }
    return dir + "/box-watcher";
}
