// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyFileWriter.h"

#include "VaultryLogging.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void syncDirectory(const QString &dir)
{
    // Makes the rename itself durable; a failure here loses nothing already
    // written, so it is only logged.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        qCDebug(lcUi).noquote() << "syncing" << dir << "failed:" << strerror(errno);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

int KeyFileWriter::write(const QString &path, const QByteArray &content)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    // QSaveFile would do the same dance, but it writes through a symlink
    // found at the target and creates its temporary file world-writable
    // under umask 0. QTemporaryFile creates with O_EXCL and mode 0600.
    // A short fixed name: a target name near the length limit still works.
    QTemporaryFile tmp(dir + QLatin1String("/.box-key.XXXXXX"));
    if (!tmp.open()) {
        qCWarning(lcUi).noquote() << "cannot create a key file in" << dir << ":" << tmp.errorString();
        return -1;
    }
    if (!tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || tmp.write(content) != content.size() || !tmp.flush()) {
        qCWarning(lcUi).noquote() << "cannot write the key file" << tmp.fileName() << ":" << tmp.errorString();
        return -1;
    }
    if (::fsync(tmp.handle()) != 0) {
        qCWarning(lcUi).noquote() << "cannot write the key file" << tmp.fileName() << ":" << strerror(errno);
        return -1;
    }
    // rename(2) replaces whatever is at the target, a symlink included,
    // instead of writing through it.
    if (::rename(QFile::encodeName(tmp.fileName()).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        qCWarning(lcUi).noquote() << "cannot save the key file as" << path << ":" << strerror(errno);
        return -1;
    }
    tmp.setAutoRemove(false);
    syncDirectory(dir);
    return 0;
}
