// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"
#include "CallerTask.h"
#include "ProcScanner.h"

#include <QDBusContext>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class CAuthCredService;
class ScanQueue;
class QTimer;

// The object behind "/logfile": lists and kills the processes that hold files
// inside a box, and keeps one authentication tracker per user.
//
// It runs as root on a bus every local user can reach, so each call is
// checked against the caller's uid: a user may only name a box directory of
// their own, only has their own processes killed, only sees another
// account's open files that they could reach themselves, and only asks
// about their own authentication. Root may do all of it for anyone.
//
// No caller can hold up another: the caller's path is resolved on a thread
// of its own with a time limit, /proc is walked on a worker thread, callers
// asking together share one walk, and each account may only have a few
// requests waiting.
class WardendService : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    // Results of the two box methods.
    enum Result {
        Success = 0,
        Failure = -1,
        // Only get_allRunFileList: more files are held than one reply may
        // carry; the list holds the first kMaxListEntries / kMaxListBytes.
        ListCut = 1,
    };
    // A reply must stay well below the bus's 32 MiB message limit: past it
    // the bus drops the daemon's connection.
    static constexpr int kMaxListEntries = 100000;
    static constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;
    // Requests one account may have waiting for a walk (root: no limit).
    static constexpr int kMaxWaitingPerAccount = 16;
    // How long resolving a caller's path, or checking what they may see,
    // may take before the request is refused.
    static constexpr int kResolveTimeoutMs = 5000;

    explicit WardendService(QObject *parent = nullptr);
    ~WardendService() override;

    // The two scans of /proc, run on the calling thread. strBoxPath is the
    // normalized box path, with its trailing "/"; only holders below it
    // match. Both return 0, or -1 for an empty path or an unreadable /proc.
    // Results come in first-seen order, each file or process once.
    int get_allFileStatus(const QString &strBoxPath, CBoxFileList &list);
    int get_allOpenFilePid(const QString &strBoxPath, QList<int> &pids);

    int trackerCount() const { return m_mapTrackers.size(); }

public Q_SLOTS:
    int get_allRunFileList(const QString &strBoxPath, CBoxFileList &list);
    int kill_allProcessSignal(const QString &strBoxPath);
    bool is_certificationRequired(const QString &strUserName);
    int set_certificationInterval(const QString &strUserName, int nInterval);
    int get_certificationInterval(const QString &strUserName);
    void set_certificationPassed(const QString &strUserName);

private:
    struct Request;
    using RequestPtr = std::shared_ptr<Request>;

    int start_boxRequest(const QString &strBoxPath, bool kill);
    void resolved(const RequestPtr &request);
    void scanned(const RequestPtr &request, std::shared_ptr<const ProcScanner::Result> result);
    void reply_list(const RequestPtr &request, const std::shared_ptr<const ProcScanner::Result> &result,
                    const std::vector<bool> &hidden);
    int build_list(const RequestPtr &request, const ProcScanner::Result &result, const std::vector<bool> &hidden,
                   CBoxFileList &list);
    void finish(const RequestPtr &request);
    void refuse(const RequestPtr &request, const QString &errorName, const QString &cause, const QString &reply);

    bool get_callerUid(uint &uid, uint *pid = nullptr);
    CAuthCredService *get_tracker(const QString &strUserName);
    void deny_call(uint uid, const QString &strMethod, const QString &strCause, const QString &strReply);
    void log_refusal(uint uid, const QString &text);
    void kill_process(int pid, uint callerUid);
    void drop_idleTrackers();

    QMap<QString, CAuthCredService *> m_mapTrackers;
    ScanQueue *m_scanQueue;
    QTimer *m_sweepTimer;
    QHash<uint, int> m_waiting;
    std::shared_ptr<const ProcScanner::Result> m_builtFrom;
    CBoxFileList m_builtList;
    int m_builtCode = Success;
    // Refusal lines per account: a budget that refills over time, so that a
    // flood of refused calls cannot flood the log.
    struct LogBudget
    {
        QElapsedTimer since;
        int used = 0;
        int suppressed = 0;
    };
    QHash<uint, LogBudget> m_logBudget;
};
