// SPDX-License-Identifier: GPL-3.0-or-later
#include "AuthCredService.h"

#include "DaemonLogging.h"
#include "LogText.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <limits>

CAuthCredService::CAuthCredService(const QString &strUserName, QObject *parent)
    : QObject(parent)
    , m_pTimer(new QTimer(this))
    , m_strUserName(strUserName)
{
    // One tick a second; both m_nTimer and m_nIdle count these ticks, not seconds of wall time.
    m_pTimer->setInterval(1000);
    connect(m_pTimer, &QTimer::timeout, this, &CAuthCredService::handleTimeOut);
    m_pTimer->start();
}

bool CAuthCredService::is_certificationRequired() const
{
    // Read without the mutex.
    return !m_bPassed;
}

void CAuthCredService::set_certificationPassed()
{
    QMutexLocker locker(&m_mutex);
    // Logged only when the state changes from required to passed, so repeated reports stay quiet.
    if (!m_bPassed)
        qCDebug(lcDaemon).nospace().noquote() << "authentication passed. username = " << escape_logText(m_strUserName);
    m_bPassed = true;
    // Restarts the count: with the interval at 600, validity ends on the 600th tick from here.
    m_nTimer = 0;
}

void CAuthCredService::set_certificationInterval(int nInterval)
{
    QMutexLocker locker(&m_mutex);
    m_nInterval = nInterval;
}

int CAuthCredService::get_certificationInterval() const
{
    return m_nInterval;
}

void CAuthCredService::touch()
{
    m_nIdle = 0;
}

bool CAuthCredService::is_idle() const
{
    // qMax keeps an interval of zero or less from making a tracker idle before one tick has
    // passed.
    return !m_bPassed && m_nIdle >= qMax(m_nInterval, 1);
}

void CAuthCredService::handleTimeOut()
{
    // Counted whether or not the authentication has passed, and outside the mutex; touch() resets
    // it.
    if (m_nIdle < std::numeric_limits<int>::max())
        ++m_nIdle;
    QMutexLocker locker(&m_mutex);
    if (!m_bPassed)
        return;
    // Only an interval near INT_MAX lets the count get this far; stop there
    // rather than overflow.
    if (m_nTimer < std::numeric_limits<int>::max())
        ++m_nTimer;
    // An interval of zero or less expires a pass on the very next tick.
    if (m_nTimer >= m_nInterval) {
        m_bPassed = false;
        // A line every second for every user would bury everything else.
        qCDebug(lcDaemon).nospace().noquote() << "Enter timeout processing function. username = " << escape_logText(m_strUserName)
                                     << "  m_nTimer = " << m_nTimer;
    }
}
