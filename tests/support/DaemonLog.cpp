// SPDX-License-Identifier: GPL-3.0-or-later
#include "DaemonLog.h"

#include <QDeadlineTimer>
#include <QThread>

DaemonLog::DaemonLog()
    : m_file(qEnvironmentVariable("SAFEDESK_WARDEND_LOG"))
{
    // With SAFEDESK_WARDEND_LOG unset or unreadable the file stays closed, which isOpen() lets a
    // test detect.
    if (!m_file.fileName().isEmpty())
        m_file.open(QIODevice::ReadOnly);
}

void DaemonLog::mark()
{
    // The mark is a byte offset, and size() is the current length, so anything the daemon appends
    // afterwards lies past it.
    m_mark = m_file.size();
}

QByteArray DaemonLog::sinceMark()
{
    // A failed seek yields no text, so waitForLine() keeps polling until its deadline.
    if (!m_file.seek(m_mark))
        return {};
    return m_file.readAll();
}

bool DaemonLog::waitForLine(const QRegularExpression &pattern, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        const QByteArray text = sinceMark();
        qint64 offset = 0;
        // Only whole lines count; the daemon may be midway through one.
        for (;;) {
            const int end = text.indexOf('\n', int(offset));
            if (end < 0)
                break;
            const QString line = QString::fromUtf8(text.mid(int(offset), int(end - offset)));
            offset = end + 1;
            if (pattern.match(line).hasMatch()) {
                // The offset is relative to the mark, so this moves the mark just past the matched
                // line's newline: with a mark of 100 and a match ending at byte 40 of the text,
                // offset is 41 and the mark becomes 141.
                m_mark += offset;
                return true;
            }
        }
        // The deadline is checked only after a full scan, so even with ms 0 the log is read once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}
