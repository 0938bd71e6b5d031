// SPDX-License-Identifier: GPL-3.0-or-later
#include "WardendService.h"

#include "AuthCredService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Link targets are read whole, however long; this only bounds a runaway.
constexpr size_t kMaxLinkTarget = 1 << 20;

// Only numeric entries are processes. "self" and "thread-self" would list the
// daemon's own descriptors a second time, and read as a number they give
// pid 0, which kill() takes for the daemon's whole process group.
bool is_pidName(const char *name)
{
    if (*name == '\0')
        return false;
    for (const char *p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

// readlinkat() into buf, growing it until the target fits. Returns the
// target's length, or -1 when the descriptor is gone or unreadable.
ssize_t read_linkTarget(int dirFd, const char *name, std::vector<char> &buf)
{
    for (;;) {
        const ssize_t n = ::readlinkat(dirFd, name, buf.data(), buf.size());
        if (n < 0)
            return -1;
        if (static_cast<size_t>(n) < buf.size())
            return n;
        if (buf.size() >= kMaxLinkTarget)
            return -1;
        buf.resize(buf.size() * 2);
    }
}

// Walks every descriptor of every process and calls visit(pid, rest, len)
// for each whose target starts with prefix, rest being what follows it.
// visit returns false to skip the rest of that process's descriptors.
template<typename Visit>
int scan_openFiles(const QString &strBoxPath, Visit visit)
{
    if (strBoxPath.isEmpty()) {
        qDebug() << "Lsof函数参数为空";
        return -1;
    }
    DIR *proc = ::opendir("/proc");
    if (!proc) {
        const int err = errno;
        qDebug().noquote() << "打开文件路径:/proc 出错" << QString::fromLocal8Bit(::strerror(err));
        return -1;
    }
    const QByteArray prefix = strBoxPath.toUtf8();
    const int procFd = ::dirfd(proc);
    std::vector<char> target(4096);

    while (const dirent *procEntry = ::readdir(proc)) {
        if (!is_pidName(procEntry->d_name))
            continue;
        const QByteArray fdDirName = QByteArray(procEntry->d_name) + "/fd";
        const int fdDirFd = ::openat(procFd, fdDirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirFd < 0)
            continue; // gone, or a kernel thread without a table
        DIR *fdDir = ::fdopendir(fdDirFd);
        if (!fdDir) {
            ::close(fdDirFd);
            continue;
        }
        const int pid = std::atoi(procEntry->d_name);
        while (const dirent *fdEntry = ::readdir(fdDir)) {
            if (fdEntry->d_name[0] == '.')
                continue;
            const ssize_t n = read_linkTarget(fdDirFd, fdEntry->d_name, target);
            if (n < prefix.size() || std::memcmp(target.data(), prefix.constData(), prefix.size()) != 0)
                continue;
            if (!visit(pid, target.data() + prefix.size(), int(n - prefix.size())))
                break;
        }
        ::closedir(fdDir);
    }
    ::closedir(proc);
    return 0;
}

// Whether the process runs wholly as uid: real, effective and saved uid.
bool runs_onlyAs(int pid, uint uid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 3)
            return false;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            if (ids.at(i).toUInt(&ok) != uid || !ok)
                return false;
        }
        return true;
    }
    return false;
}

QString shorten(const QString &text)
{
    constexpr int kMax = 200;
    return text.size() <= kMax ? text : text.left(kMax) + QStringLiteral("...(%1 characters)").arg(text.size());
}

QString normalize_boxPath(const QString &strBoxPath)
{
    // The trailing "/" keeps the box directory itself and siblings such as
    // "<box>-old" from matching.
    return strBoxPath.isEmpty() ? strBoxPath : strBoxPath + QLatin1Char('/');
}

} // namespace

WardendService::WardendService(QObject *parent)
    : QObject(parent)
{
}

WardendService::~WardendService()
{
    qDeleteAll(m_mapTrackers);
}

int WardendService::get_allFileStatus(const QString &strBoxPath, CBoxFileList &list)
{
    // A hash of the paths seen keeps the scan linear in the number of open
    // descriptors; the list itself keeps the first-seen order.
    QSet<QString> seen;
    for (const BoxFileItem &item : qAsConst(list))
        seen.insert(item.strFilePath);
    return scan_openFiles(strBoxPath, [&](int, const char *rest, int len) {
        const QString path = QString::fromUtf8(rest, len);
        const int known = seen.size();
        seen.insert(path);
        if (seen.size() != known)
            list.append(BoxFileItem{path, path});
        return true;
    });
}

int WardendService::get_allOpenFilePid(const QString &strBoxPath, QList<int> &pids)
{
    QSet<int> seen(pids.cbegin(), pids.cend());
    return scan_openFiles(strBoxPath, [&](int pid, const char *, int) {
        const int known = seen.size();
        seen.insert(pid);
        if (seen.size() != known)
            pids.append(pid);
        return false; // one match is enough for this process
    });
}

int WardendService::get_allRunFileList(const QString &strBoxPath, CBoxFileList &list)
{
    uint callerUid = 0;
    if (!strBoxPath.isEmpty() && !check_boxPath(strBoxPath, callerUid))
        return -1;
    list.clear();
    return get_allFileStatus(normalize_boxPath(strBoxPath), list);
}

int WardendService::kill_allProcessSignal(const QString &strBoxPath)
{
    uint callerUid = 0;
    if (!strBoxPath.isEmpty() && !check_boxPath(strBoxPath, callerUid))
        return -1;
    QList<int> pids;
    const int ret = get_allOpenFilePid(normalize_boxPath(strBoxPath), pids);
    if (ret != 0) {
        qDebug() << "get_allFileStatus error.";
        return ret;
    }
    for (int pid : qAsConst(pids))
        kill_process(pid, callerUid);
    return 0;
}

bool WardendService::is_certificationRequired(const QString &strUserName)
{
    CAuthCredService *tracker = get_tracker(strUserName);
    return tracker ? tracker->is_certificationRequired() : true;
}

int WardendService::set_certificationInterval(const QString &strUserName, int nInterval)
{
    CAuthCredService *tracker = get_tracker(strUserName);
    if (!tracker)
        return -1;
    tracker->set_certificationInterval(nInterval);
    return 0;
}

int WardendService::get_certificationInterval(const QString &strUserName)
{
    CAuthCredService *tracker = get_tracker(strUserName);
    return tracker ? tracker->get_certificationInterval() : 0;
}

void WardendService::set_certificationPassed(const QString &strUserName)
{
    if (CAuthCredService *tracker = get_tracker(strUserName))
        tracker->set_certificationPassed();
}

bool WardendService::get_callerUid(uint &uid)
{
    // In-process calls come from the daemon itself.
    if (!calledFromDBus()) {
        uid = ::geteuid();
        return true;
    }
    const QString sender = message().service();
    const QDBusReply<uint> reply = connection().interface()->serviceUid(sender);
    if (!reply.isValid()) {
        qWarning().noquote() << "cannot identify the caller" << sender << ":" << reply.error().message();
        return false;
    }
    uid = reply.value();
    return true;
}

bool WardendService::check_boxPath(const QString &strBoxPath, uint &callerUid)
{
    const QString method = calledFromDBus() ? message().member() : QStringLiteral("(local call)");
    const QString reply = QStringLiteral("The box path must be an absolute path to a directory the caller owns");
    if (!get_callerUid(callerUid)) {
        deny_call(method, QStringLiteral("the caller's uid is unknown"), reply);
        return false;
    }
    QString cause;
    struct stat st;
    if (!strBoxPath.startsWith(QLatin1Char('/'))) {
        cause = QStringLiteral("not an absolute path");
    } else if (::stat(strBoxPath.toUtf8().constData(), &st) != 0) {
        cause = QString::fromLocal8Bit(::strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
        cause = QStringLiteral("not a directory");
    } else if (callerUid != 0 && st.st_uid != callerUid) {
        cause = QStringLiteral("directory owned by uid %1").arg(st.st_uid);
    }
    if (cause.isEmpty())
        return true;
    // The detail stays in the log: telling the caller why would reveal what
    // exists in directories it cannot see into.
    deny_call(method, QStringLiteral("uid %1, path \"%2\": %3").arg(callerUid).arg(shorten(strBoxPath), cause), reply);
    return false;
}

CAuthCredService *WardendService::get_tracker(const QString &strUserName)
{
    const QString method = calledFromDBus() ? message().member() : QStringLiteral("(local call)");
    const QString reply = QStringLiteral("Only the caller's own user name may be named");
    uint uid = 0;
    if (!get_callerUid(uid)) {
        deny_call(method, QStringLiteral("the caller's uid is unknown"), reply);
        return nullptr;
    }
    if (uid != 0) {
        // Anyone else could otherwise read or forge another user's state, or
        // grow the map without bound with invented names.
        struct passwd pwd;
        struct passwd *found = nullptr;
        std::vector<char> buf(16384);
        const int err = ::getpwuid_r(uid, &pwd, buf.data(), buf.size(), &found);
        if (!found) {
            deny_call(method, QStringLiteral("uid %1 has no user name (%2)").arg(uid).arg(
                          err ? QString::fromLocal8Bit(::strerror(err)) : QStringLiteral("no such user")), reply);
            return nullptr;
        }
        if (strUserName != QString::fromLocal8Bit(pwd.pw_name)) {
            deny_call(method, QStringLiteral("uid %1 (%2) named \"%3\"").arg(uid).arg(
                          QString::fromLocal8Bit(pwd.pw_name), shorten(strUserName)), reply);
            return nullptr;
        }
    }
    CAuthCredService *&tracker = m_mapTrackers[strUserName];
    if (!tracker)
        tracker = new CAuthCredService(strUserName);
    return tracker;
}

void WardendService::deny_call(const QString &strMethod, const QString &strCause, const QString &strReply)
{
    qWarning().noquote() << "refused" << strMethod << "-" << strCause;
    if (calledFromDBus())
        sendErrorReply(QDBusError::AccessDenied, strReply);
}

void WardendService::kill_process(int pid, uint callerUid)
{
    if (pid == ::getpid())
        return;
    // A pidfd pins the process: should it exit and its pid be reused after
    // the owner check, the signal goes nowhere instead of to a stranger.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0 && errno == ESRCH)
        return;
    if (callerUid != 0 && !runs_onlyAs(pid, callerUid)) {
        qDebug().noquote() << "not killing pid" << pid << "- it does not run as uid" << callerUid;
        if (pidFd >= 0)
            ::close(pidFd);
        return;
    }
    if (pidFd >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
        ::close(pidFd);
    } else {
        ::kill(pid, SIGKILL); // kernels without pidfd
    }
}
