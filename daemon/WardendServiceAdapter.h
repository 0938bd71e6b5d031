// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"
#include "WardendIntrospection.h"

#include <QDBusAbstractAdaptor>
#include <QString>

class WardendService;

// Exports WardendService as "com.ondrel.vaultry". The introspection text is
// generated from dbus/com.ondrel.vaultry.xml, the file the client proxy is
// generated from as well, so the exported interface cannot drift from it.
//
// The slots themselves are written by hand rather than by
// qt5_add_dbus_adaptor: each forwards by name through the meta-object
// system, so the adaptor needs nothing of the service but its slot names.
// The generated adaptor would instead either call the service through its
// header, or leave stubs to be filled in by hand — six one-line forwards
// either way, with a code generator's conventions on top.
class WardendServiceAdapter : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ondrel.vaultry")
    Q_CLASSINFO("D-Bus Introspection", WARDEND_INTROSPECTION)
public:
    explicit WardendServiceAdapter(WardendService *parent);

public Q_SLOTS:
    int get_allRunFileList(const QString &strBoxPath, CBoxFileList &list);
    int kill_allProcessSignal(const QString &strBoxPath);
    bool is_certificationRequired(const QString &strUserName);
    int set_certificationInterval(const QString &strUserName, int nInterval);
    int get_certificationInterval(const QString &strUserName);
    void set_certificationPassed(const QString &strUserName);
};
