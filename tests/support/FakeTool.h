// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A scripted stand-in for an outside command-line tool. The script records
// its arguments, then does what the test asked: print, exit with a status,
// crash or hang. Rewriting it between test cases is safe.
class FakeTool
{
public:
    explicit FakeTool(const QString &path);

    QString path() const { return m_path; }

    // Prints `out` to standard output, then exits with `status`.
    bool exitWith(int status, const QByteArray &out = QByteArray());
    // Runs `body` (shell text) after recording the arguments.
    bool script(const QByteArray &body);

    // Arguments of the last run, exactly as the tool received them.
    QStringList recordedArgs() const;
    bool ran() const;
    void forget();

private:
    QString m_path;
};
