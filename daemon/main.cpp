// SPDX-License-Identifier: GPL-3.0-or-later
// wardend: the root daemon that lists, and on request kills, the processes
// holding files inside a box, and keeps per-user authentication intervals.
#include "BoxFileTypes.h"
#include "DaemonLogging.h"
#include "WardendService.h"
#include "WardendServiceAdapter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>
#include <QTimer>

int main(int argc, char **argv)
{
    installDaemonLogHandler();
    QCoreApplication app(argc, argv);
    WardendService service;
    new WardendServiceAdapter(&service);

    register_boxFileTypes();

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCDebug(lcDaemon) << "Can not conneced to system bus, exiting ...";
        return 1;
    }
    if (!bus.registerService(QStringLiteral("com.ondrel.vaultry"))) {
        qCDebug(lcDaemon).noquote() << bus.lastError().message();
        return 1;
    }
    if (!bus.registerObject(QStringLiteral("/logfile"), &service, QDBusConnection::ExportAdaptors)) {
        qCDebug(lcDaemon).noquote() << "failed to register redirection log file service: " + bus.lastError().message();
    }

    // Without its connection the daemon can serve no one, and while it stays
    // alive neither bus activation nor the service manager starts a fresh
    // one: leave, with a failure status so that the unit restarts it.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected()) {
            qCWarning(lcDaemon) << "lost the system bus connection, exiting";
            QCoreApplication::exit(1);
        }
    });
    busWatch.start(500);

    qCDebug(lcDaemon) << "gogogo";
    return app.exec();
}
