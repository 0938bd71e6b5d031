// SPDX-License-Identifier: GPL-3.0-or-later
// Calls wardend from whatever account it runs as, for tests between
// accounts (the test runs it through setpriv). Prints one line per answer:
//   wardend-caller list PATH      "result N files F ms T", then each file
//   wardend-caller kill PATH      "result N ms T"
//   wardend-caller flood N PATH   N list calls in flight at once:
//                                 "ok A limits L other O"
//   wardend-caller cert NAME      is_certificationRequired: "result B ms T"
// An error answer prints "error NAME ms T".
#include "BoxFileTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

namespace {

QDBusMessage call(const QString &method, const QString &arg)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("com.ondrel.vaultry"), QStringLiteral("/logfile"),
                                                      QStringLiteral("com.ondrel.vaultry"), method);
    msg << arg;
    return msg;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    register_boxFileTypes();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    QDBusConnection bus = QDBusConnection::systemBus();
    QElapsedTimer timer;
    timer.start();

    if (args.at(0) == QLatin1String("flood") && args.size() == 3) {
        const int n = args.at(1).toInt();
        int ok = 0, limits = 0, other = 0, pending = n;
        for (int i = 0; i < n; ++i) {
            auto *w = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("get_allRunFileList"), args.at(2)),
                                                                120000));
            QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *self) {
                const QDBusMessage r = self->reply();
                if (r.type() == QDBusMessage::ReplyMessage)
                    ++ok;
                else if (r.errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded"))
                    ++limits;
                else
                    ++other;
                self->deleteLater();
                if (--pending == 0)
                    app.quit();
            });
        }
        app.exec();
        std::printf("ok %d limits %d other %d\n", ok, limits, other);
        return 0;
    }

    if (args.at(0) == QLatin1String("cert")) {
        const QDBusMessage r = bus.call(call(QStringLiteral("is_certificationRequired"), args.at(1)), QDBus::Block,
                                        120000);
        if (r.type() != QDBusMessage::ReplyMessage)
            std::printf("error %s ms %lld\n", qPrintable(r.errorName()), timer.elapsed());
        else
            std::printf("result %s ms %lld\n", r.arguments().value(0).toBool() ? "true" : "false", timer.elapsed());
        return 0;
    }

    const bool kill = args.at(0) == QLatin1String("kill");
    const QDBusMessage r = bus.call(call(kill ? QStringLiteral("kill_allProcessSignal") : QStringLiteral("get_allRunFileList"),
                                         args.at(1)), QDBus::Block, 120000);
    const qint64 ms = timer.elapsed();
    if (r.type() != QDBusMessage::ReplyMessage) {
        std::printf("error %s ms %lld\n", qPrintable(r.errorName()), ms);
        return 0;
    }
    if (kill) {
        std::printf("result %d ms %lld\n", r.arguments().value(0).toInt(), ms);
        return 0;
    }
    const CBoxFileList files = qdbus_cast<CBoxFileList>(r.arguments().value(1));
    std::printf("result %d files %d ms %lld\n", r.arguments().value(0).toInt(), files.size(), ms);
    for (const BoxFileItem &item : files)
        std::printf("%s\n", QUrl::toPercentEncoding(item.strFilePath, "/").constData());
    return 0;
}
