// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"

#include <QDBusContext>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class CAuthCredService;

// The object behind "/logfile": lists and kills the processes that hold files
// inside a box, and keeps one authentication tracker per user.
//
// It runs as root on a bus every local user can reach, so each call is
// checked against the caller's uid: a user may only name a box directory of
// their own, only has their own processes killed, and only asks about their
// own authentication. Root may do all of it for anyone.
class WardendService : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit WardendService(QObject *parent = nullptr);
    ~WardendService() override;

    // The two scans of /proc/*/fd. strBoxPath is the normalized box path,
    // with its trailing "/"; only descriptors below it match. Both return 0,
    // or -1 for an empty path or an unreadable /proc. Results come in
    // first-seen order, each file or process once.
    int get_allFileStatus(const QString &strBoxPath, CBoxFileList &list);
    int get_allOpenFilePid(const QString &strBoxPath, QList<int> &pids);

public Q_SLOTS:
    int get_allRunFileList(const QString &strBoxPath, CBoxFileList &list);
    int kill_allProcessSignal(const QString &strBoxPath);
    bool is_certificationRequired(const QString &strUserName);
    int set_certificationInterval(const QString &strUserName, int nInterval);
    int get_certificationInterval(const QString &strUserName);
    void set_certificationPassed(const QString &strUserName);

private:
    bool get_callerUid(uint &uid);
    bool check_boxPath(const QString &strBoxPath, uint &callerUid);
    CAuthCredService *get_tracker(const QString &strUserName);
    void deny_call(const QString &strMethod, const QString &strCause, const QString &strReply);
    void kill_process(int pid, uint callerUid);

    QMap<QString, CAuthCredService *> m_mapTrackers;
};
