// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileHolder.h"

#include <QDebug>
#include <QFile>

FileHolder::~FileHolder()
{
    // Stops the child so that no holder outlives its object.
    stop();
}

bool FileHolder::start(const QStringList &paths, int copies, const QStringList &setprivArgs)
{
    // The copy count comes first, then the paths, as the holder's command line COPIES PATH...
    // expects.
    QStringList args{QString::number(copies)};
    args += paths;
    if (setprivArgs.isEmpty()) {
        m_process.start(QStringLiteral(SAFEDESK_FILEHOLDER), args);
    } else {
        // setpriv execs the holder, so the pid stays the holder's.
        m_process.start(QStringLiteral("setpriv"),
                        setprivArgs + QStringList{QStringLiteral("--"), QStringLiteral(SAFEDESK_FILEHOLDER)} + args);
    }
    if (!m_process.waitForStarted(10000)) {
        qWarning() << "file holder did not start:" << m_process.errorString();
        return false;
    }
    // Waits for a whole line because the holder prints "ready" only after opening everything, so
    // returning earlier would let a test look before the files are held.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000)) {
            qWarning() << "file holder is not ready:" << m_process.readAllStandardError();
            return false;
        }
    }
    // Any first line other than "ready" counts as failure.
    return m_process.readLine().trimmed() == "ready";
}

qint64 FileHolder::pid() const
{
    return m_process.processId();
}

bool FileHolder::waitForDeath(int ms)
{
    // A process that has already ended counts as dead without any waiting.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
}

bool FileHolder::isAlive() const
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // A reaped process has no /proc entry, and failing to open it counts as not alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the state follows the last ')'.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    // The state is read after the last ')' because the command name may itself contain ')': in
    // "123 (a) b) Z 1" close points at the ')' before " Z" and close + 2 is 'Z'; 'Z' (zombie) and
    // 'X' (dead) count as not alive.
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

void FileHolder::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing stdin is the holder's cue to exit on its own, and kill() is the fallback after five
    // seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
