// SPDX-License-Identifier: GPL-3.0-or-later
#include "WardendService.h"

#include "AuthCredService.h"
#include "DaemonLogging.h"
#include "LogText.h"
#include "ScanQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Refusal lines each account may cause per minute.
constexpr int kRefusalLinesPerMinute = 20;

// Callers see this same text for every box-path refusal, whatever cause is logged, so the reply
// does not say which check failed.
const QString kBoxPathRule = QStringLiteral("The box path must be an absolute path to a directory the caller owns");

// Whether the process runs wholly as uid: real, effective and saved uid.
bool runs_onlyAs(int pid, uint uid)
{
    // A process that has exited, or whose status cannot be read, counts as not running as `uid`.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // The Uid line lists real, effective, saved and filesystem uids. After
        // `mid(4).simplified()`, "Uid:\t1000\t1000\t1000\t1000" splits into four fields, and only
        // the first three are compared.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 3)
            return false;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            // A field that is not a number, or that differs from `uid`, fails the whole check.
            if (ids.at(i).toUInt(&ok) != uid || !ok)
                return false;
        }
        return true;
    }
    return false;
}

// "/home/a/box" becomes "/home/a/box/". An empty path stays empty, so `scan_here` refuses it
// instead of walking /proc.
QString normalize_boxPath(const QString &strBoxPath)
{
    // The trailing "/" keeps the box directory itself and siblings such as
    // "<box>-old" from matching.
    return strBoxPath.isEmpty() ? strBoxPath : strBoxPath + QLatin1Char('/');
}

// Room an item takes in the reply, at most: both members, each a length,
// the text and its terminator, padded; a text that is not valid UTF-8 may
// grow threefold when its bytes become replacement characters.
qint64 wire_size(const std::string &path)
{
    qint64 len = qint64(path.size());
    for (unsigned char c : path) {
        // The first byte at or above 0x80 triples the whole length once and ends the search. An
        // ASCII-only path keeps its byte count.
        if (c >= 0x80) {
            len *= 3;
            break;
        }
    }
    // A 4-byte ASCII path gives 8 + 2 * (4 + 8) = 32 bytes.
    return 8 + 2 * (len + 8);
}

QString describe_errno(int err)
{
    // `strerror` text is in the locale's encoding, hence `fromLocal8Bit`.
    return QString::fromLocal8Bit(::strerror(err));
}

// One walk for one normalized box path on the calling thread, with the
// walk's own log lines on failure.
bool scan_here(const QString &strBoxPath, std::vector<ProcScanner::Result> &results)
{
    if (strBoxPath.isEmpty()) {
        qCDebug(lcDaemon) << "Lsof函数参数为空";
        return false;
    }
    // One prefix and no namespaces: it is matched in the daemon's own mount namespace, and callers
    // read its result from `results.front()`.
    if (!ProcScanner::scan({strBoxPath.toStdString()}, ProcScanner::Holds::All, results)) {
        qCDebug(lcDaemon).noquote() << "打开文件路径:/proc 出错" << describe_errno(errno);
        return false;
    }
    return true;
}

} // namespace

// Per-call state shared between the main thread and the caller's tasks. It outlives the bus slot
// because the reply is delayed, and the shared pointers held by the callbacks keep it alive.
struct WardendService::Request
{
    QDBusMessage message;
    // Holds an unnamed connection until the message's own connection is copied in.
    QDBusConnection connection{QString()};
    QString method;
    QString path;
    bool kill = false;
    Caller caller;

    // Written by the caller's task while it resolves the path.
    std::string canonical;
    ino_t mountNamespace = 0;
    int error = EPERM;
    // -1 is the value `resolved` compares against the caller's uid until the task stores the
    // directory's real owner.
    uid_t owner = uid_t(-1);
    bool resolvedDirectory = false;

    // Written by the caller's task while it checks what the caller reaches.
    std::vector<bool> hidden;
};

WardendService::WardendService(QObject *parent)
    : QObject(parent)
    , m_scanQueue(new ScanQueue(this))
    , m_sweepTimer(new QTimer(this))
{
    // Idle authentication trackers are swept once a second.
    m_sweepTimer->setInterval(1000);
    connect(m_sweepTimer, &QTimer::timeout, this, &WardendService::drop_idleTrackers);
    m_sweepTimer->start();
}

WardendService::~WardendService()
{
    // The map owns its trackers as raw pointers. They are deleted here and in `drop_idleTrackers`.
    qDeleteAll(m_mapTrackers);
}

// Entries already in `list` stay and are not repeated. New paths are appended in first-seen order,
// with the path used for both members.
int WardendService::get_allFileStatus(const QString &strBoxPath, CBoxFileList &list)
{
    std::vector<ProcScanner::Result> results;
    if (!scan_here(strBoxPath, results))
        return Failure;
    QSet<QString> seen;
    for (const BoxFileItem &item : qAsConst(list))
        seen.insert(item.strFilePath);
    for (const std::string &raw : results.front().paths) {
        const QString path = QString::fromStdString(raw);
        if (!seen.contains(path)) {
            seen.insert(path);
            list.append(BoxFileItem{path, path});
        }
    }
    return Success;
}

int WardendService::get_allOpenFilePid(const QString &strBoxPath, QList<int> &pids)
{
    std::vector<ProcScanner::Result> results;
    if (!scan_here(strBoxPath, results))
        return Failure;
    // The same merge for pids: a pid already in `pids` is skipped, and a new one is appended once.
    QSet<int> seen(pids.cbegin(), pids.cend());
    for (const auto &holder : results.front().pids) {
        if (!seen.contains(holder.first)) {
            seen.insert(holder.first);
            pids.append(holder.first);
        }
    }
    return Success;
}

// An empty path or an in-process call scans at once on the calling thread. A bus call with a path
// takes the checked, asynchronous route and answers through a delayed reply.
int WardendService::get_allRunFileList(const QString &strBoxPath, CBoxFileList &list)
{
    // Cleared first, so the returned list holds only this scan's files.
    list.clear();
    if (strBoxPath.isEmpty() || !calledFromDBus())
        return get_allFileStatus(normalize_boxPath(strBoxPath), list);
    return start_boxRequest(strBoxPath, false);
}

int WardendService::kill_allProcessSignal(const QString &strBoxPath)
{
    if (strBoxPath.isEmpty() || !calledFromDBus()) {
        QList<int> pids;
        const int ret = get_allOpenFilePid(normalize_boxPath(strBoxPath), pids);
        if (ret != Success) {
            qCDebug(lcDaemon) << "get_allFileStatus error.";
            return ret;
        }
        for (int pid : qAsConst(pids))
            kill_process(pid, ::geteuid());
        return Success;
    }
    return start_boxRequest(strBoxPath, true);
}

int WardendService::start_boxRequest(const QString &strBoxPath, bool kill)
{
    // The member name is taken now, while `message()` still refers to this bus call.
    const QString method = message().member();
    uint uid = 0;
    uint pid = 0;
    if (!get_callerUid(uid, &pid)) {
        deny_call(uid, method, QStringLiteral("the caller's uid is unknown"), kBoxPathRule);
        return Failure;
    }
    const QString where = QStringLiteral("uid %1, path \"%2\"").arg(uid).arg(escape_logText(strBoxPath));
    // Only absolute paths are accepted.
    if (!strBoxPath.startsWith(QLatin1Char('/'))) {
        deny_call(uid, method, where + QStringLiteral(": not an absolute path"), kBoxPathRule);
        return Failure;
    }
    auto request = std::make_shared<Request>();
    // Root's requests run with the daemon's own identity.
    if (uid != 0 && !request->caller.lookUp(uid)) {
        deny_call(uid, method, where + QStringLiteral(": the uid has no account"), kBoxPathRule);
        return Failure;
    }
    // Root has no cap. Any other account is refused once `kMaxWaitingPerAccount` (16) of its
    // requests are counted in `m_waiting`.
    if (uid != 0 && m_waiting.value(uid) >= kMaxWaitingPerAccount) {
        log_refusal(uid, QStringLiteral("refused %1 - %2: %3 requests of this account are waiting")
                             .arg(method, where).arg(kMaxWaitingPerAccount));
        sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("Too many requests of this account are waiting"));
        return Failure;
    }

    // Holders count in the caller's mount namespace: the daemon may run in
    // one of its own (a service manager's sandbox), which no desktop
    // process shares, and a file at the same path in a third one is
    // another file.
    if (pid != 0)
        request->mountNamespace = ProcScanner::mountNamespaceOf(pid_t(pid));
    // 0 means no pid came from the bus or the namespace could not be read. The walk then matches
    // in the daemon's own namespace.
    if (request->mountNamespace == 0)
        qCWarning(lcDaemon).noquote() << where << ": the caller's mount namespace is unknown, using the daemon's";

    // With a delayed reply, Qt sends nothing when the slot returns. The message and connection are
    // kept so that `refuse`, `resolved`, `scanned` or `reply_list` can answer later.
    setDelayedReply(true);
    request->message = message();
    request->connection = connection();
    request->method = method;
    request->path = strBoxPath;
    request->kill = kill;
    // Every path that answers this request ends in `finish()`, which undoes this count.
    ++m_waiting[uid];

    // As the caller, so that ".." through a folder the caller may not enter
    // fails as it would for them, and the checked directory is the one whose
    // path is matched.
    Request *r = request.get();
    const bool started = CallerTask::start(request->caller, [r] {
        // `O_PATH | O_DIRECTORY` needs no read permission on the directory, and it fails with
        // ENOTDIR for anything that is not a directory.
        const int fd = ::open(r->path.toUtf8().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            r->error = errno;
            return;
        }
        struct stat st;
        std::vector<char> target(4096);
        // The /proc/self/fd link gives the path of the opened directory itself, with symlinks and
        // ".." already resolved.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        // `readlink` does not NUL-terminate. A failed read, or one that fills all 4096 bytes and
        // may be cut short, gives ENAMETOOLONG. A failed `fstat` keeps its own errno.
        if (::fstat(fd, &st) != 0 || n <= 0 || size_t(n) >= target.size()) {
            r->error = n < 0 || size_t(n) >= target.size() ? ENAMETOOLONG : errno;
        } else {
            // The owner comes from the same descriptor as the path, so both describe one
            // directory.
            r->owner = st.st_uid;
            r->canonical.assign(target.data(), size_t(n));
            r->resolvedDirectory = true;
            r->error = 0;
        }
        ::close(fd);
    }, this, kResolveTimeoutMs, [this, request](bool inTime) {
        // `inTime` is false when the task did not finish within `kResolveTimeoutMs`. The request
        // is then refused as AccessDenied.
        if (inTime)
            resolved(request);
        else
            refuse(request, QDBusError::errorString(QDBusError::AccessDenied),
                   QStringLiteral("the path did not resolve within %1 ms").arg(kResolveTimeoutMs), kBoxPathRule);
    });
    // `CallerTask` would not start another task for this account. The error name is LimitsExceeded
    // and the reply says that too many requests are waiting.
    if (!started)
        refuse(request, QDBusError::errorString(QDBusError::LimitsExceeded),
               QStringLiteral("%1 paths of this account are still being resolved").arg(CallerTask::kMaxPerAccount),
               QStringLiteral("Too many requests of this account are waiting"));
    // The bus ignores this value, since the reply is delayed.
    return Failure; // not sent: the reply is delayed
}

void WardendService::resolved(const RequestPtr &request)
{
    const uid_t uid = request->caller.uid;
    QString cause;
    // There are two refusal causes: resolution failed (the errno text), or a caller other than
    // root does not own the resolved directory.
    if (!request->resolvedDirectory)
        cause = describe_errno(request->error);
    else if (uid != 0 && request->owner != uid)
        cause = QStringLiteral("directory owned by uid %1").arg(request->owner);
    if (!cause.isEmpty()) {
        // The detail stays in the log: telling the caller why would reveal
        // what exists in directories it cannot see into.
        refuse(request, QDBusError::errorString(QDBusError::AccessDenied), cause, kBoxPathRule);
        return;
    }
    if (request->path.endsWith(QLatin1Char('/'))) {
        // A box path never ends in "/"; such a name matches nothing.
        if (request->kill)
            request->connection.send(request->message.createReply(QVariantList{int(Success)}));
        else
            request->connection.send(request->message.createReply(
                QVariantList{int(Success), QVariant::fromValue(CBoxFileList())}));
        // The answer needs no walk, but `finish` still releases the waiting slot.
        finish(request);
        return;
    }
    // The canonical path has no trailing "/" unless it is "/" itself. So "/home/a/box" gets one,
    // and "/" stays "/".
    std::string prefix = request->canonical;
    if (prefix != "/")
        prefix += '/';
    // The callback runs on this object's thread. The captured `request` keeps the call alive until
    // the walk answers.
    m_scanQueue->enqueue(prefix, request->mountNamespace, [this, request](std::shared_ptr<const ProcScanner::Result> result) {
        scanned(request, std::move(result));
    });
}

void WardendService::scanned(const RequestPtr &request, std::shared_ptr<const ProcScanner::Result> result)
{
    const uid_t uid = request->caller.uid;
    // A null result means /proc could not be read. Kill requests reply Failure alone, and list
    // requests reply Failure with an empty list.
    if (!result) {
        qCDebug(lcDaemon).noquote() << "打开文件路径:/proc 出错";
        if (request->kill)
            qCDebug(lcDaemon) << "get_allFileStatus error.";
        request->connection.send(request->kill ? request->message.createReply(QVariantList{int(Failure)})
                                               : request->message.createReply(QVariantList{
                                                     int(Failure), QVariant::fromValue(CBoxFileList())}));
        finish(request);
        return;
    }
    if (request->kill) {
        // A non-root caller only has holders recorded under its own uid killed. `kill_process`
        // checks the process's current uids again.
        for (const auto &holder : result->pids) {
            if (uid == 0 || holder.second == uid)
                kill_process(holder.first, uid);
        }
        request->connection.send(request->message.createReply(QVariantList{int(Success)}));
        finish(request);
        return;
    }

    // Another account's file is only shown when the caller could reach it:
    // a name in a folder the caller may not enter is not theirs to learn.
    std::vector<size_t> foreign;
    // Root skips this loop and sees every path. For anyone else, `foreign` collects the paths that
    // no process of the caller's uid holds.
    for (size_t i = 0; uid != 0 && i < result->paths.size(); ++i) {
        if (!result->heldBy(i, uid))
            foreign.push_back(i);
    }
    // When the caller holds every path, no check is needed, and the empty `hidden` lets
    // `reply_list` use the shared list.
    if (foreign.empty()) {
        reply_list(request, result, {});
        return;
    }
    // Sized to all paths. The task writes only the foreign indexes, and the rest stay visible.
    request->hidden.assign(result->paths.size(), false);
    Request *r = request.get();
    const auto check = [r, result, foreign] {
        // This runs as the caller. `fstatat` from the box, without following a final symlink,
        // hides any path the caller cannot stat. If the box itself cannot be opened, every foreign
        // path is hidden.
        const int boxFd = ::open(r->canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (size_t i : foreign) {
            struct stat st;
            r->hidden[i] = boxFd < 0 || ::fstatat(boxFd, result->paths[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
        }
        if (boxFd >= 0)
            ::close(boxFd);
    };
    // Runs on this thread. `inTime` true means the task filled `request->hidden` for every foreign
    // index.
    const auto done = [this, request, result, foreign](bool inTime) {
        if (inTime) {
            reply_list(request, result, request->hidden);
            return;
        }
        // The check hung: show only what the caller's own processes hold.
        std::vector<bool> hidden(result->paths.size(), false);
        for (size_t i : foreign)
            hidden[i] = true;
        log_refusal(request->caller.uid, QStringLiteral("%1 for uid %2: other accounts' files left out, the check "
                                                        "did not end within %3 ms")
                                             .arg(request->method).arg(request->caller.uid).arg(kResolveTimeoutMs));
        reply_list(request, result, hidden);
    };
    // If the task cannot start, the timeout fallback runs at once and hides every foreign path.
    if (!CallerTask::start(request->caller, check, this, kResolveTimeoutMs, done))
        done(false);
}

void WardendService::reply_list(const RequestPtr &request, const std::shared_ptr<const ProcScanner::Result> &result,
                                const std::vector<bool> &hidden)
{
    QDBusMessage reply = request->message.createReply();
    // An empty `hidden` means this caller may see every path of the result.
    if (hidden.empty()) {
        // Callers answered from one walk who may see all of it share one
        // list; it is let go once they all have their answer.
        if (m_builtFrom != result) {
            m_builtCode = build_list(request, *result, hidden, m_builtList);
            m_builtFrom = result;
            QTimer::singleShot(0, this, [this] {
                m_builtFrom.reset();
                m_builtList = CBoxFileList();
            });
        }
        reply << m_builtCode << QVariant::fromValue(m_builtList);
    } else {
        // This caller sees only part of the result, so it gets a list of its own.
        CBoxFileList list;
        const int code = build_list(request, *result, hidden, list);
        reply << code << QVariant::fromValue(list);
    }
    request->connection.send(reply);
    finish(request);
}

int WardendService::build_list(const RequestPtr &request, const ProcScanner::Result &result,
                               const std::vector<bool> &hidden, CBoxFileList &list)
{
    // Each path is converted once and shared by both members.
    list.clear();
    // The reservation is capped at `kMaxListEntries`, however many paths were found.
    list.reserve(int(qMin<size_t>(result.paths.size(), kMaxListEntries)));
    qint64 bytes = 0;
    size_t shown = 0;
    size_t listable = 0;
    bool cut = false;
    for (size_t i = 0; i < result.paths.size(); ++i) {
        // Hidden entries are neither listed nor counted.
        if (!hidden.empty() && hidden[i])
            continue;
        ++listable;
        // Once cut, the loop only counts the remaining visible paths, so the log can report "shown
        // of listable".
        if (cut)
            continue; // only counting now
        const std::string &raw = result.paths[i];
        const qint64 size = wire_size(raw);
        // The list is cut when the next item would pass either cap. Because `cut` then stays true,
        // no later item is added, even a smaller one that would still fit.
        if (list.size() >= kMaxListEntries || bytes + size > kMaxListBytes) {
            cut = true;
            continue;
        }
        bytes += size;
        // Invalid UTF-8 bytes become replacement characters here, which is the growth `wire_size`
        // allows for.
        const QString path = QString::fromUtf8(raw.data(), int(raw.size()));
        list.append(BoxFileItem{path, path});
        ++shown;
    }
    if (!cut)
        return Success;
    qCWarning(lcDaemon).noquote() << QStringLiteral("%1 for uid %2: list cut at %3 of %4 files (%5 bytes)")
                                .arg(request->method)
                                .arg(request->caller.uid)
                                .arg(shown)
                                .arg(listable)
                                .arg(bytes);
    // ListCut (1) tells the caller the list is partial.
    return ListCut;
}

void WardendService::finish(const RequestPtr &request)
{
    const uid_t uid = request->caller.uid;
    auto it = m_waiting.find(uid);
    // The entry is erased at zero, so `m_waiting` only holds accounts that have requests waiting.
    if (it != m_waiting.end() && --it.value() <= 0)
        m_waiting.erase(it);
}

// The cause goes only to the log, which is rate-limited per account. The caller gets `errorName`
// and the `reply` text.
void WardendService::refuse(const RequestPtr &request, const QString &errorName, const QString &cause,
                            const QString &reply)
{
    log_refusal(request->caller.uid, QStringLiteral("refused %1 - uid %2, path \"%3\": %4")
                                         .arg(request->method)
                                         .arg(request->caller.uid)
                                         .arg(escape_logText(request->path), cause));
    request->connection.send(request->message.createErrorReply(errorName, reply));
    finish(request);
}

bool WardendService::is_certificationRequired(const QString &strUserName)
{
    // When the name is refused, certification is reported as required.
    CAuthCredService *tracker = get_tracker(strUserName);
    return tracker ? tracker->is_certificationRequired() : true;
}

int WardendService::set_certificationInterval(const QString &strUserName, int nInterval)
{
    CAuthCredService *tracker = get_tracker(strUserName);
    // -1 tells the caller its name was refused.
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

bool WardendService::get_callerUid(uint &uid, uint *pid)
{
    // In-process calls come from the daemon itself.
    if (!calledFromDBus()) {
        uid = ::geteuid();
        if (pid)
            *pid = uint(::getpid());
        return true;
    }
    // One round trip for both, as the bus vouches for them.
    const QString sender = message().service();
    QDBusMessage query = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("GetConnectionCredentials"));
    query << sender;
    // `call` blocks the main thread until the bus daemon answers.
    const QDBusMessage reply = connection().call(query);
    // An error reply gives an empty map, so the uid lookup below fails and the caller is denied.
    const QVariantMap credentials = reply.type() == QDBusMessage::ReplyMessage
                                        ? qdbus_cast<QVariantMap>(reply.arguments().value(0))
                                        : QVariantMap();
    bool ok = false;
    uid = credentials.value(QStringLiteral("UnixUserID")).toUInt(&ok);
    if (!ok) {
        qCWarning(lcDaemon).noquote() << "cannot identify the caller" << sender << ":" << reply.errorMessage();
        return false;
    }
    if (pid)
        *pid = credentials.value(QStringLiteral("ProcessID")).toUInt();
    return true;
}

CAuthCredService *WardendService::get_tracker(const QString &strUserName)
{
    const QString method = calledFromDBus() ? message().member() : QStringLiteral("(local call)");
    const QString reply = QStringLiteral("Only the caller's own user name may be named");
    uint uid = 0;
    if (!get_callerUid(uid)) {
        deny_call(uid, method, QStringLiteral("the caller's uid is unknown"), reply);
        return nullptr;
    }
    // Root may name any user.
    if (uid != 0) {
        // Anyone else could otherwise read or forge another user's state, or
        // grow the map without bound with invented names.
        struct passwd pwd;
        struct passwd *found = nullptr;
        // An entry too large for 16 KiB makes `getpwuid_r` fail, so `found` stays null and the
        // call is denied.
        std::vector<char> buf(16384);
        const int err = ::getpwuid_r(uid, &pwd, buf.data(), buf.size(), &found);
        if (!found) {
            deny_call(uid, method, QStringLiteral("uid %1 has no user name (%2)").arg(uid).arg(
                          err ? describe_errno(err) : QStringLiteral("no such user")), reply);
            return nullptr;
        }
        // Compared exactly, case included, with the account's own name from the user database.
        if (strUserName != QString::fromLocal8Bit(pwd.pw_name)) {
            deny_call(uid, method, QStringLiteral("uid %1 (%2) named \"%3\"").arg(uid).arg(
                          escape_logText(QString::fromLocal8Bit(pwd.pw_name)), escape_logText(strUserName)), reply);
            return nullptr;
        }
    }
    // `operator[]` inserts a null pointer for a new name, and it is filled right below.
    CAuthCredService *&tracker = m_mapTrackers[strUserName];
    if (!tracker) {
        tracker = new CAuthCredService(strUserName);
        qCDebug(lcDaemon).noquote() << "authentication tracker created. username =" << escape_logText(strUserName);
    }
    // The tracker is touched on each use. `drop_idleTrackers` deletes those whose `is_idle()` is
    // true.
    tracker->touch();
    return tracker;
}

void WardendService::drop_idleTrackers()
{
    int dropped = 0;
    // `erase` returns the next iterator, so only the branch that keeps an entry advances `it`.
    for (auto it = m_mapTrackers.begin(); it != m_mapTrackers.end();) {
        if (it.value()->is_idle()) {
            delete it.value();
            it = m_mapTrackers.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    if (dropped > 0)
        qCDebug(lcDaemon).noquote() << QStringLiteral("dropped %1 idle authentication trackers, %2 left")
                                  .arg(dropped)
                                  .arg(m_mapTrackers.size());
}

void WardendService::deny_call(uint uid, const QString &strMethod, const QString &strCause, const QString &strReply)
{
    log_refusal(uid, QStringLiteral("refused %1 - %2").arg(strMethod, strCause));
    // In-process callers get no error reply, only the log line.
    if (calledFromDBus())
        sendErrorReply(QDBusError::AccessDenied, strReply);
}

void WardendService::log_refusal(uint uid, const QString &text)
{
    // Each uid's one-minute window starts at its first refusal. With 25 refusals inside one
    // minute, 20 are logged plus a notice at the 20th. The other 5 are counted and reported by the
    // first refusal after the window ends.
    LogBudget &budget = m_logBudget[uid];
    if (!budget.since.isValid() || budget.since.elapsed() > 60000) {
        if (budget.suppressed > 0)
            qCWarning(lcDaemon).noquote() << QStringLiteral("%1 more refusals for uid %2 were not logged")
                                        .arg(budget.suppressed)
                                        .arg(uid);
        budget.since.start();
        budget.used = 0;
        budget.suppressed = 0;
    }
    if (budget.used >= kRefusalLinesPerMinute) {
        ++budget.suppressed;
        return;
    }
    qCWarning(lcDaemon).noquote() << text;
    if (++budget.used == kRefusalLinesPerMinute)
        qCWarning(lcDaemon).noquote() << QStringLiteral("further refusals for uid %1 are not logged for a minute").arg(uid);
}

void WardendService::kill_process(int pid, uint callerUid)
{
    // The daemon never signals itself.
    if (pid == ::getpid())
        return;
    // A pidfd pins the process: should it exit and its pid be reused after
    // the owner check, the signal goes nowhere instead of to a stranger.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means the process is already gone. Other `pidfd_open` failures fall back to `kill()`
    // below.
    if (pidFd < 0 && errno == ESRCH)
        return;
    // For a non-root caller, the process's real, effective and saved uids must all equal the
    // caller's uid.
    if (callerUid != 0 && !runs_onlyAs(pid, callerUid)) {
        qCDebug(lcDaemon).noquote() << "not killing pid" << pid << "- it does not run as uid" << callerUid;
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
