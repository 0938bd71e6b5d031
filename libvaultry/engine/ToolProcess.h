// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QStringList>

namespace Box {

// A helper program run to its end: started without a shell, given no input,
// waited for with a deadline. The program gets a process group of its own,
// so a program that hangs is killed together with whatever it started.
class ToolProcess : public QProcess
{
public:
    // Returns the exit status (>= 0), or a negative errno value when the
    // program did not run to its end: -ENOENT or -EACCES when it could not
    // be started, -ETIMEDOUT when it was killed at the deadline, -EIO when
    // it died of a signal. Standard output goes to `out` when given. Every
    // failure is logged.
    static int run_tool(const QString &program, const QStringList &args, int timeoutMs,
                   QByteArray *out = nullptr);

protected:
    void setupChildProcess() override;

private:
    ToolProcess() = default;
};

} // namespace Box
