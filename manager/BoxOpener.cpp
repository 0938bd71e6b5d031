// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxOpener.h"

#include "ManagerLogging.h"

#include <SafeFile.h>

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void removeMarker(const QByteArray &path)
{
    // unlink() removes a planted symlink itself, never what it points to.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        qCWarning(lcManager).noquote() << "remove" << path << "failed:" << strerror(errno);
}

} // namespace

QByteArray BoxOpener::markerPath()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QStringList parts = home.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? QString() : parts.last();
    return QFile::encodeName(QStringLiteral("/tmp/") + last + QStringLiteral("boxpath"));
}

void BoxOpener::discard_marker()
{
    const QByteArray marker = markerPath();
    struct stat st;
    // Another account's entry in sticky /tmp is not ours to remove.
    if (::lstat(marker.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        removeMarker(marker);
}

int BoxOpener::open(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return -1;

    const QByteArray marker = markerPath();
    removeMarker(marker);
    // Only the file manager of the same user reads it. In sticky /tmp an
    // entry another account planted cannot be removed; never take it for
    // ours: the box still opens, just without a marker.
    const int fd = Box::SafeFile::open(marker, O_RDWR, 0644, true, Box::SafeFile::OwnOnly);
    if (fd >= 0)
        ::close(fd);
    else
        qCWarning(lcManager).noquote() << "no marker for the file manager: cannot use" << marker << "as our own";

    const QUrl url = QUrl::fromLocalFile(dir);
    if (QDesktopServices::openUrl(url))
        return 0;
    qCWarning(lcManager).noquote() << "the desktop refused to open" << url.toString();
    if (fd >= 0)
        removeMarker(marker);
    return -2;
}
