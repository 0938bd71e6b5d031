// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogCapture.h"

#include <QtGlobal>

namespace {
// g_messages and g_previous are shared by the free handler and every LogCapture.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages << message;
    // Each message is passed on to the handler that was installed before, so the usual output
    // still appears.
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    g_messages.clear();
    // Clearing first makes messages() hold only what was logged during this capture.
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    // Restores the handler saved at construction; the collected messages stay until the next
    // LogCapture clears them.
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QStringList LogCapture::messages() const
{
    return g_messages;
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &m : g_messages) {
        if (m.contains(text))
            return true;
    }
    return false;
}
