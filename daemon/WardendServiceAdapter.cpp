// SPDX-License-Identifier: GPL-3.0-or-later
#include "WardendServiceAdapter.h"

#include "WardendService.h"

#include <QMetaObject>

// Each slot hands the call on by name to the service's slot of the same
// name. Both live on the one thread, so the call is direct and the service
// still sees the D-Bus message it answers.

WardendServiceAdapter::WardendServiceAdapter(WardendService *parent)
    : QDBusAbstractAdaptor(parent)
{
    // Signals of the service whose signatures match a signal declared on this adaptor are
    // re-emitted on the bus without needing a forwarding slot.
    setAutoRelaySignals(true);
}

int WardendServiceAdapter::get_allRunFileList(const QString &strBoxPath, CBoxFileList &list)
{
    // Stays -1 when the call cannot be made, for instance when the service has no slot of this
    // name and signature, because the result is written only by a call that ran.
    int result = -1;
    // The list goes by reference, so the service fills the caller's list, and QtDBus sends it back
    // as the reply's output argument.
    QMetaObject::invokeMethod(parent(), "get_allRunFileList", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                              Q_ARG(QString, strBoxPath), Q_ARG(CBoxFileList &, list));
    return result;
}

int WardendServiceAdapter::kill_allProcessSignal(const QString &strBoxPath)
{
    int result = -1;
    QMetaObject::invokeMethod(parent(), "kill_allProcessSignal", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                              Q_ARG(QString, strBoxPath));
    return result;
}

bool WardendServiceAdapter::is_certificationRequired(const QString &strUserName)
{
    // If the forward fails, the user is treated as still needing certification.
    bool result = true;
    QMetaObject::invokeMethod(parent(), "is_certificationRequired", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, result), Q_ARG(QString, strUserName));
    return result;
}

int WardendServiceAdapter::set_certificationInterval(const QString &strUserName, int nInterval)
{
    int result = -1;
    QMetaObject::invokeMethod(parent(), "set_certificationInterval", Qt::DirectConnection,
                              Q_RETURN_ARG(int, result), Q_ARG(QString, strUserName), Q_ARG(int, nInterval));
    return result;
}

int WardendServiceAdapter::get_certificationInterval(const QString &strUserName)
{
    // A failed forward reports an interval of 0.
    int result = 0;
    QMetaObject::invokeMethod(parent(), "get_certificationInterval", Qt::DirectConnection,
                              Q_RETURN_ARG(int, result), Q_ARG(QString, strUserName));
    return result;
}

void WardendServiceAdapter::set_certificationPassed(const QString &strUserName)
{
    // Nothing is returned, so the caller never learns that a forward failed.
    QMetaObject::invokeMethod(parent(), "set_certificationPassed", Qt::DirectConnection,
                              Q_ARG(QString, strUserName));
}
