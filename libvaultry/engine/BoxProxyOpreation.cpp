// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxProxyOpreation.h"

#include "SafeFile.h"

#include <QByteArray>
#include <QDebug>

#include <fcntl.h>
#include <unistd.h>

BoxProxyOpreation::BoxProxyOpreation(QObject *parent)
    : QObject(parent)
{
}

int BoxProxyOpreation::notify_boxGui()
{
    // Every user's manager and file manager writes this one file, so it must
    // be 0666 whatever our umask; SafeFile sets the mode exactly, and refuses
    // a symlink someone planted in /tmp to make us write a file of theirs.
    const int fd = Box::SafeFile::open(QByteArrayLiteral("/tmp/box-watcher"), O_RDWR, 0666);
    if (fd < 0) {
        qDebug("open fail\n");
        return 1;
    }
    // Readers take the whole file as one number: no sign, no line end.
    const QByteArray pid = QByteArray::number(qint64(::getpid())).left(15);
    if (!pid.isEmpty() && Box::SafeFile::replaceContent(fd, pid) != 0)
        qDebug("write fail\n");
    ::close(fd);
    return 0;
}
