// SPDX-License-Identifier: GPL-3.0-or-later
#include "odk/QtSingleApplication.h"

#include <KWindowSystem>
#include <kwindowsystem_version.h>
#if KWINDOWSYSTEM_VERSION >= QT_VERSION_CHECK(5, 101, 0)
#include <KX11Extras>
#endif
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAlm, "odk.alm")

namespace {

// Frame: 4-byte big-endian length, then the UTF-8 text. The receiver answers
// with one byte once it has the whole text.
constexpr quint32 MaxMessageBytes = 1u << 20;
constexpr char AckByte = '\x06';
// A peer that connects and then stalls must not pin a socket forever.
constexpr int PeerTimeoutMs = 10000;

QString fileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('.')
                   ? c : QLatin1Char('_');
    return out;
}

// ":0", ":0.0" and "unix:0.1" all name the same display; one instance serves
// every screen of it.
QString displayKey()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("nodisplay");
    if (display.startsWith(QLatin1String("unix:")))
        display.remove(0, 4);
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return fileNamePart(display);
}

// Only a directory that this user alone can enter keeps another user from
// planting a socket or lock for us, or from reading what we are sent.
bool isPrivateDirectory(const QByteArray &path, QString *why)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("not a directory");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("owned by uid %1").arg(st.st_uid);
        return false;
    }
    if (st.st_mode & 077) {
        *why = QStringLiteral("mode %1 lets others in").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

QString privateDirectory()
{
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (isPrivateDirectory(QFile::encodeName(runtime), &why))
            return runtime;
        qCWarning(lcAlm).noquote() << "not using XDG_RUNTIME_DIR" << runtime << ":" << why;
    }
    const QByteArray fallback = "/tmp/odk-alm-" + QByteArray::number(::geteuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcAlm).noquote() << "cannot create" << fallback << ":" << std::strerror(errno);
        return QString();
    }
    if (!isPrivateDirectory(fallback, &why)) {
        qCWarning(lcAlm).noquote() << "refusing" << fallback << ":" << why;
        return QString();
    }
    return QFile::decodeName(fallback);
}

// The channel between instances is a plain Unix stream socket watched by
// QSocketNotifier: QLocalServer would pull Qt Network and, through it,
// Kerberos into every start of the program, for one short text at most.
class Channel
{
public:
    // A new socket, or -1 (logged).
    static int open()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            qCWarning(lcAlm).noquote() << "cannot create a socket:" << errnoText();
        return fd;
    }

    // False when `path` does not fit a socket address.
    static bool address(const QString &path, sockaddr_un *addr)
    {
        const QByteArray encoded = QFile::encodeName(path);
        std::memset(addr, 0, sizeof *addr);
        addr->sun_family = AF_UNIX;
        if (size_t(encoded.size()) >= sizeof addr->sun_path) {
            qCWarning(lcAlm).noquote() << "socket path" << path << "is too long";
            return false;
        }
        std::memcpy(addr->sun_path, encoded.constData(), size_t(encoded.size()));
        return true;
    }

    // The directory is private already; this also turns away a socket of
    // another account that got there some other way.
    static bool peerIsUs(int fd)
    {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
            qCWarning(lcAlm).noquote() << "cannot tell who is on the other end of the socket:" << errnoText();
            return false;
        }
        if (cred.uid != ::geteuid()) {
            qCWarning(lcAlm) << "refusing a peer of uid" << cred.uid << "on the instance socket";
            return false;
        }
        return true;
    }

    // Waits until `fd` is ready for `events` or `timeoutMs` passed; false
    // (with errno set) on time-out or failure.
    static bool wait(int fd, short events, int timeoutMs)
    {
        pollfd p{fd, events, 0};
        for (;;) {
            const int n = ::poll(&p, 1, timeoutMs);
            if (n > 0)
                return true;
            if (n == 0) {
                errno = ETIMEDOUT;
                return false;
            }
            if (errno != EINTR)
                return false;
        }
    }

    static QString errnoText(int err = errno) { return QString::fromLocal8Bit(std::strerror(err)); }
};

} // namespace

namespace odk {

class QtSingleApplicationPrivate
{
public:
    explicit QtSingleApplicationPrivate(QtSingleApplication *q) : q(q) {}
    ~QtSingleApplicationPrivate();

    // One instance that connected to us and is sending its text.
    struct Peer {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        QTimer *deadline = nullptr;
        QByteArray buffer;
    };

    void start();
    bool listen();
    void acceptConnections();
    void readFrom(int fd);
    // `now` when no event loop will run again to delete later.
    void closePeer(int fd, bool now = false);

    QtSingleApplication *q;
    QString socketPath;
    QLockFile *lock = nullptr;
    int listenFd = -1;
    QSocketNotifier *listenNotifier = nullptr;
    bool running = false;
    QPointer<QWidget> window;
    bool activateOnMessage = false;
    QHash<int, Peer> peers;
};

QtSingleApplicationPrivate::~QtSingleApplicationPrivate()
{
    const QList<int> open = peers.keys();
    for (const int fd : open)
        closePeer(fd, true);
    if (listenFd >= 0) {
        delete listenNotifier;
        ::close(listenFd);
        // Removed while the lock is still held, so that a new instance never
        // finds our socket and takes it for its own.
        ::unlink(QFile::encodeName(socketPath).constData());
    }
}

void QtSingleApplicationPrivate::start()
{
    const QString dir = privateDirectory();
    if (dir.isEmpty()) {
        qCWarning(lcAlm) << "no private directory for the instance lock; running without single-instance check";
        return;
    }
    const QString base = dir + QLatin1String("/odk-alm-") + fileNamePart(QCoreApplication::applicationName())
                         + QLatin1Char('-') + displayKey();
    socketPath = base + QLatin1String(".sock");

    lock = new QLockFile(base + QLatin1String(".lock"));
    // Only a dead owner makes the lock stale: a live instance may sit idle
    // for days without touching it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            running = true;
            return;
        }
        qCWarning(lcAlm).noquote() << "cannot take the instance lock" << base + QLatin1String(".lock")
                                   << ": error" << lock->error() << "; running without single-instance check";
        return;
    }
    if (!listen())
        qCWarning(lcAlm).noquote() << "later instances cannot reach this one at" << socketPath;
}

bool QtSingleApplicationPrivate::listen()
{
    sockaddr_un addr;
    if (!Channel::address(socketPath, &addr))
        return false;
    // Holding the lock, any socket file left here belongs to a crashed
    // instance and would make bind() fail.
    if (::unlink(addr.sun_path) != 0 && errno != ENOENT) {
        qCWarning(lcAlm).noquote() << "cannot remove the old socket" << socketPath << ":" << Channel::errnoText();
        return false;
    }
    const int fd = Channel::open();
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0
        || ::chmod(addr.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        qCWarning(lcAlm).noquote() << "cannot listen on" << socketPath << ":" << Channel::errnoText();
        ::close(fd);
        ::unlink(addr.sun_path);
        return false;
    }
    listenFd = fd;
    listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(listenNotifier, &QSocketNotifier::activated, q, [this] { acceptConnections(); });
    return true;
}

void QtSingleApplicationPrivate::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCWarning(lcAlm).noquote() << "cannot accept another instance:" << Channel::errnoText();
            return;
        }
        if (!Channel::peerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        Peer &peer = peers[fd];
        peer.fd = fd;
        peer.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(peer.notifier, &QSocketNotifier::activated, q, [this, fd] { readFrom(fd); });
        // A peer that connects and then stalls must not pin a socket forever.
        peer.deadline = new QTimer;
        peer.deadline->setSingleShot(true);
        QObject::connect(peer.deadline, &QTimer::timeout, q, [this, fd] {
            qCWarning(lcAlm) << "another instance sent no complete message in time";
            closePeer(fd);
        });
        peer.deadline->start(PeerTimeoutMs);
        readFrom(fd);
    }
}

void QtSingleApplicationPrivate::closePeer(int fd, bool now)
{
    auto it = peers.find(fd);
    if (it == peers.end())
        return;
    it->notifier->setEnabled(false);
    it->deadline->stop();
    if (now) {
        delete it->notifier;
        delete it->deadline;
    } else {
        // Either may be in the middle of emitting; they go once that is over.
        it->notifier->deleteLater();
        it->deadline->deleteLater();
    }
    ::close(fd);
    peers.erase(it);
}

void QtSingleApplicationPrivate::readFrom(int fd)
{
    auto it = peers.find(fd);
    if (it == peers.end())
        return;
    QByteArray &buffer = it->buffer;
    char chunk[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, int(n));
            if (quint32(buffer.size()) > MaxMessageBytes + 4)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0)
            qCWarning(lcAlm).noquote() << "reading from another instance failed:" << Channel::errnoText();
        ended = true;
        break;
    }
    if (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > MaxMessageBytes) {
            qCWarning(lcAlm) << "dropping a message of" << length << "bytes from another instance";
            closePeer(fd);
            return;
        }
        if (quint32(buffer.size()) - 4 >= length) {
            const QString message = QString::fromUtf8(buffer.constData() + 4, int(length));
            // The sender waits for this byte; one byte always fits a fresh
            // socket's buffer, so it never blocks.
            if (::send(fd, &AckByte, 1, MSG_NOSIGNAL) != 1)
                qCWarning(lcAlm).noquote() << "cannot confirm a message to another instance:"
                                           << Channel::errnoText();
            closePeer(fd);
            // Queued, so that a receiver running a modal dialog does not do
            // so inside this socket's signal.
            QMetaObject::invokeMethod(q, [this, message] {
                Q_EMIT q->messageReceived(message);
                if (activateOnMessage)
                    q->activateWindow();
            }, Qt::QueuedConnection);
            return;
        }
    }
    if (ended)
        closePeer(fd);
}

QtSingleApplication::QtSingleApplication(int &argc, char **argv, bool GUIenabled)
    : QApplication(argc, argv)
    , d(new QtSingleApplicationPrivate(this))
{
    Q_UNUSED(GUIenabled)
    d->start();
}

QtSingleApplication::~QtSingleApplication()
{
    // The socket and its file go before the lock.
    QLockFile *lock = d->lock;
    delete d;
    delete lock;  // unlocks and removes the lock file
}

bool QtSingleApplication::isRunning() const
{
    return d->running;
}

bool QtSingleApplication::sendMessage(const QString &message, int timeout)
{
    if (!d->running) {
        qCWarning(lcAlm) << "no other instance to send a message to";
        return false;
    }
    const QByteArray payload = message.toUtf8();
    if (quint32(payload.size()) > MaxMessageBytes) {
        qCWarning(lcAlm) << "message of" << payload.size() << "bytes is too long to send";
        return false;
    }
    sockaddr_un addr;
    if (!Channel::address(d->socketPath, &addr))
        return false;

    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return int(qMax<qint64>(0, timeout - clock.elapsed())); };

    // The running instance may hold the lock but not listen yet, or have a
    // full queue (EAGAIN, never a pending connect on a Unix socket), so keep
    // trying until the time is up.
    int fd = -1;
    for (;;) {
        fd = Channel::open();
        if (fd < 0)
            return false;
        int rc;
        do
            rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
        while (rc != 0 && errno == EINTR);
        if (rc == 0 && Channel::peerIsUs(fd))
            break;
        const int err = rc == 0 ? EPERM : errno;
        ::close(fd);
        if (remaining() == 0) {
            qCWarning(lcAlm).noquote() << "cannot reach the running instance at" << d->socketPath << ":"
                                       << Channel::errnoText(err);
            return false;
        }
        QThread::msleep(qMin(50, remaining()));
    }

    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    bool ok = true;
    for (int sent = 0; ok && sent < frame.size();) {
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += int(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Channel::wait(fd, POLLOUT, qMax(1, remaining())))) {
            qCWarning(lcAlm).noquote() << "sending to the running instance failed:" << Channel::errnoText();
            ok = false;
        }
    }
    char ack = 0;
    if (ok) {
        ssize_t n = -1;
        while (Channel::wait(fd, POLLIN, qMax(1, remaining()))) {
            n = ::read(fd, &ack, 1);
            if (n >= 0 || (errno != EINTR && errno != EAGAIN))
                break;
        }
        if (n != 1) {
            qCWarning(lcAlm).noquote() << "the running instance did not confirm the message:"
                                       << (n == 0 ? QStringLiteral("connection closed") : Channel::errnoText());
            ok = false;
        } else if (ack != AckByte) {
            qCWarning(lcAlm) << "the running instance answered with something other than a receipt";
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

void QtSingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    d->window = window;
    d->activateOnMessage = activateOnMessage;
}

QWidget *QtSingleApplication::activationWindow() const
{
    return d->window;
}

void QtSingleApplication::activateWindow()
{
    QWidget *w = d->window;
    // Showing a hidden window is its owner's decision (it may still wait for
    // the user to authenticate).
    if (!w || !w->isVisible())
        return;
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
    if (KWindowSystem::isPlatformX11()) {
#if KWINDOWSYSTEM_VERSION >= QT_VERSION_CHECK(5, 101, 0)
        KX11Extras::forceActiveWindow(w->winId());
#else
        KWindowSystem::forceActiveWindow(w->winId());
#endif
    }
}

} // namespace odk
