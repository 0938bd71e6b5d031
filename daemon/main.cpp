// SPDX-License-Identifier: GPL-3.0-or-later
// wardend: the root daemon that lists, and on request kills, the processes
// holding files inside a box, and keeps per-user authentication intervals.
#include "BoxFileTypes.h"
#include "WardendService.h"
#include "WardendServiceAdapter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    WardendService service;
    new WardendServiceAdapter(&service);

    register_boxFileTypes();

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qDebug() << "Can not conneced to system bus, exiting ...";
        return 1;
    }
    if (!bus.registerService(QStringLiteral("com.ondrel.vaultry"))) {
        qDebug().noquote() << bus.lastError().message();
        return 1;
    }
    if (!bus.registerObject(QStringLiteral("/logfile"), &service, QDBusConnection::ExportAdaptors)) {
        qDebug().noquote() << "failed to register redirection log file service: " + bus.lastError().message();
    }

    qDebug() << "gogogo";
    return app.exec();
}
