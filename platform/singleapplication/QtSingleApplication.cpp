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
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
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

} // namespace

namespace odk {

class QtSingleApplicationPrivate
{
public:
    explicit QtSingleApplicationPrivate(QtSingleApplication *q) : q(q) {}

    void start();
    void acceptConnections();
    void readFrom(QLocalSocket *socket);

    QtSingleApplication *q;
    QString socketPath;
    QLockFile *lock = nullptr;
    QLocalServer *server = nullptr;
    bool running = false;
    QPointer<QWidget> window;
    bool activateOnMessage = false;
    QHash<QLocalSocket *, QByteArray> pending;
};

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

    // Holding the lock, any socket file left here belongs to a crashed
    // instance and would make listen() fail.
    QLocalServer::removeServer(socketPath);
    server = new QLocalServer(q);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server, &QLocalServer::newConnection, q, [this] { acceptConnections(); });
    if (!server->listen(socketPath))
        qCWarning(lcAlm).noquote() << "cannot listen on" << socketPath << ":" << server->errorString();
}

void QtSingleApplicationPrivate::acceptConnections()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        pending.insert(socket, QByteArray());
        QObject::connect(socket, &QLocalSocket::readyRead, q, [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, q, [this, socket] {
            pending.remove(socket);
            socket->deleteLater();
        });
        QTimer::singleShot(PeerTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void QtSingleApplicationPrivate::readFrom(QLocalSocket *socket)
{
    auto it = pending.find(socket);
    if (it == pending.end())
        return;
    QByteArray &buffer = it.value();
    buffer += socket->readAll();
    if (buffer.size() < 4)
        return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > MaxMessageBytes) {
        qCWarning(lcAlm) << "dropping a message of" << length << "bytes from another instance";
        pending.erase(it);
        socket->abort();
        return;
    }
    if (quint32(buffer.size()) - 4 < length)
        return;
    const QString message = QString::fromUtf8(buffer.constData() + 4, int(length));
    pending.erase(it);
    socket->write(&AckByte, 1);
    socket->flush();
    // Queued, so that a receiver running a modal dialog does not do so
    // inside this socket's signal.
    QMetaObject::invokeMethod(q, [this, message] {
        Q_EMIT q->messageReceived(message);
        if (activateOnMessage)
            q->activateWindow();
    }, Qt::QueuedConnection);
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
    // The server's sockets report their end to handlers that use d, so they
    // go first.
    delete d->server;
    delete d->lock;  // unlocks and removes the lock file
    delete d;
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

    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return int(qMax<qint64>(0, timeout - clock.elapsed())); };

    // The running instance may hold the lock but not listen yet, so keep
    // trying until the time is up.
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(d->socketPath);
        if (socket.waitForConnected(qMax(1, remaining())))
            break;
        if (remaining() == 0) {
            qCWarning(lcAlm).noquote() << "cannot reach the running instance at" << d->socketPath << ":"
                                       << socket.errorString();
            return false;
        }
        socket.abort();
        QThread::msleep(qMin(50, remaining()));
    }

    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(qMax(1, remaining()))) {
            qCWarning(lcAlm).noquote() << "sending to the running instance failed:" << socket.errorString();
            return false;
        }
    }
    if (!socket.bytesAvailable() && !socket.waitForReadyRead(qMax(1, remaining()))) {
        qCWarning(lcAlm).noquote() << "the running instance did not confirm the message:" << socket.errorString();
        return false;
    }
    char ack = 0;
    const bool ok = socket.read(&ack, 1) == 1 && ack == AckByte;
    if (!ok)
        qCWarning(lcAlm) << "the running instance answered with something other than a receipt";
    socket.disconnectFromServer();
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
