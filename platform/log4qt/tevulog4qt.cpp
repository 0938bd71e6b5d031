// SPDX-License-Identifier: GPL-3.0-or-later
#include "tevu-log4qt/tevulog4qt.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#ifdef TEVU_LOG4QT_HAVE_SYSTEMD
#include <systemd/sd-journal.h>
#endif

namespace {

// One MiB (1048576 bytes), used whenever TEVU_LOG4QT_MAX_BYTES is unset, not a number, or not
// above zero.
constexpr qint64 DefaultMaxBytes = 1 << 20;

// State shared by initTevuLog4qt and the message handler; the handler reads and changes it only
// while holding the mutex.
struct Logger
{
    std::mutex mutex;
    QByteArray app;
    bool journal = false;
    QByteArray path;  // empty: stderr only
    qint64 maxBytes = DefaultMaxBytes;
    // Opened lazily by openLogFile; -1 until then, and again after rotation or a new init call.
    int fd = -1;
    // Set when stderr is a terminal, so each line also appears there, in addition to the journal
    // or file.
    bool echo = false;
};

// Never destroyed: messages may still come while static objects go away.
Logger &logger()
{
    static Logger *instance = new Logger;
    return *instance;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "unknown";
}

// write() may take only part of the data, so this loops; it retries on EINTR and gives up silently
// on any other error or a zero-byte write, dropping the rest.
void writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

// Creates the missing directories of `dir`, each 0700 whatever the umask.
bool makePrivateDirs(const QByteArray &dir)
{
    // Tries mkdir at each '/' and at the end. For "/a/b", i=2 gives "/a" and i=4 gives "/a/b";
    // starting at 1 skips the empty prefix before the leading slash. Directories that already
    // exist are accepted unchanged.
    for (int i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir.at(i) != '/')
            continue;
        const QByteArray part = dir.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // EEXIST is also returned for a plain file, so the final check confirms that a directory is
    // really there.
    return ::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray defaultLogPath(const QByteArray &app)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an unset one.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QLatin1String("/.local/state");
    return QFile::encodeName(state) + '/' + app + '/' + app + ".log";
}

void complain(const QByteArray &what)
{
    writeAll(STDERR_FILENO, "tevu-log4qt: " + what + '\n');
}

// Caller holds the mutex.
bool openLogFile(Logger &l)
{
    if (l.fd >= 0)
        return true;
    // An empty path means stderr only, either from an earlier failure or because no path was set;
    // it stays so until initTevuLog4qt runs again.
    if (l.path.isEmpty())
        return false;
    const int slash = l.path.lastIndexOf('/');
    if (slash > 0 && !makePrivateDirs(l.path.left(slash))) {
        complain("cannot create the directory of " + l.path + ": " + QByteArray(std::strerror(errno)));
        // Clearing the path makes later calls fail at once, so the failure is reported once and
        // later lines go to stderr.
        l.path.clear();
        return false;
    }
    // O_NOFOLLOW refuses a symlink in the last path component. O_APPEND keeps each write at the
    // current end. The 0600 mode applies only when the file is created.
    const int fd = ::open(l.path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    // Rejects a FIFO, a device or any other non-regular file that sits at the path.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        complain("cannot open " + l.path + ": " + QByteArray(fd < 0 ? std::strerror(errno) : "not a regular file"));
        if (fd >= 0)
            ::close(fd);
        l.path.clear();
        return false;
    }
    // An existing file with other permission bits is narrowed to 0600; a failing fchmod is
    // ignored.
    if ((st.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    l.fd = fd;
    return true;
}

// Caller holds the mutex.
void writeToFile(Logger &l, const QByteArray &line)
{
    if (!openLogFile(l)) {
        writeAll(STDERR_FILENO, line);
        return;
    }
    struct stat st;
    // With a cap of 100, a 90-byte file and a 20-byte line, 110 > 100, so the file rotates first.
    // Because an empty file never rotates, a line longer than the cap still lands in a fresh file.
    if (::fstat(l.fd, &st) == 0 && st.st_size > 0 && st.st_size + line.size() > l.maxBytes) {
        const QByteArray old = l.path + ".1";
        ::close(l.fd);
        l.fd = -1;
        // rename replaces any earlier .1 file, so at most one old file is kept. If rename fails,
        // the reopen appends to the same file again.
        if (::rename(l.path.constData(), old.constData()) != 0)
            complain("cannot rotate " + l.path + ": " + QByteArray(std::strerror(errno)));
        if (!openLogFile(l)) {
            writeAll(STDERR_FILENO, line);
            return;
        }
    }
    writeAll(l.fd, line);
}

#ifdef TEVU_LOG4QT_HAVE_SYSTEMD
int priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg: return LOG_CRIT;
    case QtFatalMsg: return LOG_ALERT;
    }
    return LOG_NOTICE;
}

bool sendToJournal(const Logger &l, QtMsgType type, const QMessageLogContext &context, const QByteArray &text)
{
    // libsystemd reports success when journald's socket is missing, and the
    // message would be lost.
    struct stat st;
    if (::stat("/run/systemd/journal/socket", &st) != 0 || !S_ISSOCK(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    // Four fixed fields plus at most three CODE_ fields make seven, which fits the eight iovec
    // slots.
    QByteArrayList fields{
        "MESSAGE=" + text,
        "PRIORITY=" + QByteArray::number(priority(type)),
        "SYSLOG_IDENTIFIER=" + l.app,
        "QT_CATEGORY=" + QByteArray(context.category ? context.category : "default"),
    };
    if (context.file) {
        fields << "CODE_FILE=" + QByteArray(context.file) << "CODE_LINE=" + QByteArray::number(context.line);
        if (context.function)
            fields << "CODE_FUNC=" + QByteArray(context.function);
    }
    struct iovec iov[8];
    int n = 0;
    for (const QByteArray &f : fields) {
        iov[n].iov_base = const_cast<char *>(f.constData());
        iov[n].iov_len = size_t(f.size());
        ++n;
    }
    const int r = sd_journal_sendv(iov, n);
    // sd_journal_sendv returns a negative errno on failure, so errno ends up 0 on success.
    errno = -r;
    return r >= 0;
}
#endif

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Logger &l = logger();
    // Converted before taking the lock to keep the locked section short.
    const QByteArray text = message.toUtf8();
    const char *category = context.category ? context.category : "default";
    // Serialises threads, so that lines do not interleave and the fd and rotation state stay
    // consistent.
    std::lock_guard<std::mutex> guard(l.mutex);

    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + l.app + '['
                            + QByteArray::number(::getpid()) + "] " + levelName(type) + ' ' + category + ": "
                            + text + '\n';
    if (l.echo)
        writeAll(STDERR_FILENO, line);
#ifdef TEVU_LOG4QT_HAVE_SYSTEMD
    if (l.journal) {
        if (sendToJournal(l, type, context, text))
            return;
        // No journald here (or it went away): the file from now on.
        const int err = errno;
        // The journal is not tried again until initTevuLog4qt is called again. The notice goes to
        // the file before the message that failed.
        l.journal = false;
        writeToFile(l, "tevu-log4qt: the journal refused a message (" + QByteArray(std::strerror(err))
                               + "), writing to this file from now on\n");
    }
#endif
    writeToFile(l, line);
}

} // namespace

int initTevuLog4qt(const QString &appName)
{
    Logger &l = logger();
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        if (l.fd >= 0)
            ::close(l.fd);
        l.fd = -1;
        // Replacing '/' keeps the name from adding directories, so "a/b" becomes "a_b". An empty
        // name, ".", and ".." fall back to "app".
        QByteArray app = QFile::encodeName(appName).replace('/', '_');
        if (app.isEmpty() || app == "." || app == "..")
            app = "app";
        l.app = app;
#ifdef TEVU_LOG4QT_HAVE_SYSTEMD
        l.journal = qgetenv("TEVU_LOG4QT_BACKEND") != "file";
#endif
        const QByteArray file = qgetenv("TEVU_LOG4QT_FILE");
        l.path = file.isEmpty() ? defaultLogPath(app) : file;
        bool ok = false;
        const qint64 cap = qEnvironmentVariableIntValue("TEVU_LOG4QT_MAX_BYTES", &ok);
        // Zero, negative or non-integer values keep the default cap.
        l.maxBytes = ok && cap > 0 ? cap : DefaultMaxBytes;
        l.echo = ::isatty(STDERR_FILENO);
    }
    qInstallMessageHandler(handleMessage);
    // With the journal on, no file is opened here, so 0 is returned even if the journal later
    // refuses messages. Otherwise the file is opened now so that -1 can report failure at once.
    if (l.journal)
        return 0;
    std::lock_guard<std::mutex> guard(l.mutex);
    return openLogFile(l) ? 0 : -1;
}
