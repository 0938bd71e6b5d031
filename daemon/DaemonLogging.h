// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The daemon's logging category; see the README on turning it down.
Q_DECLARE_LOGGING_CATEGORY(lcDaemon)

// Qt's default handler puts a category's name in front of each line. The
// daemon's lines are read as they stand (the journal, administrators'
// filters), so its own category is written as the default one was; Qt's
// own categories keep their prefix.
void installDaemonLogHandler();
