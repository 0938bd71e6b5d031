// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

// What wardend, started by the harness, has written to its log
// (SAFEDESK_WARDEND_LOG). A mark() remembers the end, so a test can wait
// for lines the daemon writes after it.
class DaemonLog
{
public:
    DaemonLog();
    bool isOpen() const { return m_file.isOpen(); }
    void mark();
    // Everything written since the last mark().
    QByteArray sinceMark();
    // Waits up to `ms` for a line after the mark that matches; moves the
    // mark past that line.
    bool waitForLine(const QRegularExpression &pattern, int ms);

private:
    QFile m_file;
    qint64 m_mark = 0;
};
