// SPDX-License-Identifier: GPL-3.0-or-later
#include "DaemonLogging.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcDaemon, "safedesk.daemon")

namespace {

// Qt's handler that was in force at install; every message is passed on to it.
QtMessageHandler g_defaultHandler = nullptr;

void writeDaemonMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strcmp(context.category, lcDaemon().categoryName()) == 0) {
        // The category is compared by its text, and the message is relabelled "default" so the
        // default handler writes it with no category prefix.
        const QMessageLogContext plain(context.file, context.line, context.function, "default");
        g_defaultHandler(type, plain, message);
        return;
    }
    g_defaultHandler(type, context, message);
}

} // namespace

void installDaemonLogHandler()
{
    g_defaultHandler = qInstallMessageHandler(writeDaemonMessage);
}
