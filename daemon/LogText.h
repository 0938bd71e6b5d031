// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Text a caller chose, made safe for a log line: control characters (a
// newline would start a line that looks like the daemon's own) and the
// backslash are written as escapes, and very long texts are shortened.
QString escape_logText(const QString &text);
