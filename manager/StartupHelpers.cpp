// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupHelpers.h"

#include "BoxMessageBox.h"
#include "ManagerLogging.h"
#include "ManagerLogging.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void showPromptMessage(const QString &text, QWidget *parent)
{
    auto *box = new BoxMessageBox(parent);
    if (parent) {
        const QRect p = parent->geometry();
        // The box's own size is used, so a 300x200 parent at (100,50) and a 100x40 box put the box
        // at (200,130); without a parent the box keeps its default place.
        box->move(p.x() + p.width() / 2 - box->width() / 2, p.y() + p.height() / 2 - box->height() / 2);
    }
    // Runs modally and deletes itself on close.
    box->showMessage(0, text);
}

void centerOnCursorScreen(QWidget *window)
{
    if (!window)
        return;
    // The screen under the pointer comes first, the primary screen when the pointer is on none,
    // and with no screen at all the window is not moved.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    qCDebug(lcManager) << "screen number: " << QGuiApplication::screens().indexOf(screen);
    const QRect g = screen->geometry();
    // This is the full screen geometry rather than the available area, so any panels are not
    // subtracted from the space the window is centred in.
    window->move(g.x() + g.width() / 2 - window->width() / 2, g.y() + g.height() / 2 - window->height() / 2);
}

uid_t loginUid()
{
    // The failure value is the same one the kernel uses for an unset login uid, so callers need
    // only one check.
    const uid_t unset = uid_t(-1);
    const int fd = ::open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcManager).noquote() << "cannot open /proc/self/loginuid:" << QString::fromLocal8Bit(std::strerror(errno));
        return unset;
    }
    char buf[32];
    ssize_t n;
    // A read interrupted by a signal is retried; one read is enough for the short number the file
    // holds, and the bytes are later copied with an explicit length.
    do
        n = ::read(fd, buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    // errno is saved first because close may overwrite it before the warning is logged.
    const int readErrno = errno;
    ::close(fd);
    if (n < 0) {
        qCWarning(lcManager).noquote() << "cannot read /proc/self/loginuid:" << QString::fromLocal8Bit(std::strerror(readErrno));
        return unset;
    }
    bool ok = false;
    const qulonglong value = QByteArray(buf, int(n)).trimmed().toULongLong(&ok);
    // trimmed() drops the trailing newline before parsing; a value above uid_t's range is refused,
    // while exactly 4294967295 with a 32-bit uid_t passes and returns the unset value itself.
    if (!ok || value > qulonglong(unset)) {
        qCWarning(lcManager).noquote() << "/proc/self/loginuid holds no uid:" << QByteArray(buf, int(n)).trimmed();
        return unset;
    }
    return uid_t(value);
}
