// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileStatusAction.h"

#include "BoxFileTypes.h"
#include "OpenFileInterface.h"
#include "VaultryLogging.h"

#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QDebug>

namespace {

constexpr int kCallTimeoutMs = 30000;

void log_callError(const QDBusError &error)
{
    qCDebug(lcEngine).nospace().noquote() << "get file status error " << '\n'
                                 << "  " << error.name() << ": " << error.message();
}

} // namespace

OpenFileInterface *get_openFileInterface()
{
    // Every caller is on the GUI thread; the static only makes the first use
    // race-free for free.
    static OpenFileInterface *const s_interface = [] {
        register_boxFileTypes();
        auto *iface = new OpenFileInterface(QStringLiteral("com.ondrel.vaultry"),
                                            QStringLiteral("/logfile"),
                                            QDBusConnection::systemBus(), nullptr);
        iface->setTimeout(kCallTimeoutMs);
        return iface;
    }();
    return s_interface;
}

int get_fileOpenList(QString strBoxPath, CBoxFileList &list)
{
    // The typed pending reply checks the whole signature ("ia(ss)"), so a
    // malformed answer can never half-overwrite the caller's list.
    QDBusPendingReply<int, CBoxFileList> reply = get_openFileInterface()->get_allRunFileList(strBoxPath);
    reply.waitForFinished();
    if (!reply.isValid()) {
        log_callError(reply.error());
        return -1;
    }
    qCDebug(lcEngine).nospace() << "file status is " << reply.argumentAt<0>();
    list = reply.argumentAt<1>();
    return 0;
}

int kill_boxOpenFile(QString strBoxPath)
{
    QDBusPendingReply<int> reply = get_openFileInterface()->kill_allProcessSignal(strBoxPath);
    reply.waitForFinished();
    if (!reply.isValid()) {
        log_callError(reply.error());
        return -1;
    }
    qCDebug(lcEngine).nospace() << "file status is " << reply.value();
    return 0;
}
