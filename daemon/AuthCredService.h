// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class QTimer;

// Remembers for one user whether an authentication is still valid. Time is
// counted in ticks of a one-second timer that runs from creation on, so a
// reported authentication stays valid for between interval - 1 and interval
// seconds. Only changes of state are logged.
class CAuthCredService : public QObject
{
    Q_OBJECT
public:
    explicit CAuthCredService(const QString &strUserName, QObject *parent = nullptr);

    bool is_certificationRequired() const;
    void set_certificationPassed();
    void set_certificationInterval(int nInterval);
    int get_certificationInterval() const;
    // Someone named this user; an idle tracker may be dropped.
    void touch();
    // Required again, and nobody has named the user for a whole interval:
    // the tracker holds nothing a new one would not.
    bool is_idle() const;

public Q_SLOTS:
    void handleTimeOut();

private:
    QTimer *m_pTimer;
    QString m_strUserName;
    QMutex m_mutex;
    int m_nInterval = 600;
    bool m_bPassed = false;
    int m_nTimer = 0;
    int m_nIdle = 0;
};
