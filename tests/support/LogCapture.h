// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Collects every Qt log message while it lives (they still reach the usual
// output), so a test can tell what the code under test wrote to the log.
// One at a time.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList messages() const;
    // Whether any message contains `text`.
    bool contains(const QString &text) const;
};
