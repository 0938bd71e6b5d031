// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolProcess.h"

#include "VaultryLogging.h"

#include <QDebug>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace Box {

void ToolProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: async-signal-safe calls only.
    ::setpgid(0, 0);
}

int ToolProcess::run_tool(const QString &program, const QStringList &args, int timeoutMs, QByteArray *out)
{
    ToolProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.start(program, args, QIODevice::ReadWrite);
    if (!proc.waitForStarted(timeoutMs)) {
        const QString why = proc.errorString();
        if (proc.state() != QProcess::NotRunning) {
            ::kill(-pid_t(proc.processId()), SIGKILL);
            proc.kill();
            proc.waitForFinished(-1);
        }
        qCWarning(lcEngine).noquote() << "cannot start" << program << ":" << why;
        if (!program.contains(QLatin1Char('/')) || !QFileInfo::exists(program))
            return -ENOENT;
        return -EACCES;
    }
    // A tool that reads its standard input must see its end, not wait on us.
    proc.closeWriteChannel();

    if (!proc.waitForFinished(timeoutMs)) {
        if (proc.state() != QProcess::NotRunning) {
            qCWarning(lcEngine).noquote() << program << "did not finish within" << timeoutMs << "ms; killing it";
            // The whole group: a shell script's own children would otherwise
            // live on after it.
            ::kill(-pid_t(proc.processId()), SIGKILL);
            proc.kill();
            proc.waitForFinished(-1);
            return -ETIMEDOUT;
        }
        // It ended between the timeout and the state check; judge it below.
    }

    const QByteArray err = proc.readAllStandardError();
    if (proc.exitStatus() == QProcess::CrashExit) {
        qCWarning(lcEngine).noquote() << program << "crashed:" << proc.errorString()
                             << QString::fromLocal8Bit(err).trimmed();
        return -EIO;
    }
    if (out)
        *out = proc.readAllStandardOutput();
    const int status = proc.exitCode();
    if (status != 0 && !err.isEmpty())
        qCDebug(lcEngine).noquote() << program << "said:" << QString::fromLocal8Bit(err).trimmed();
    return status;
}

} // namespace Box
