// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Takes over Qt's message handler for the whole process. Every message keeps
// its level and logging category.
//
// Messages go to the systemd journal (SYSLOG_IDENTIFIER = appName, PRIORITY
// from the level, the category in QT_CATEGORY) while the journal accepts
// them. Without a journal they go to a log file of the user,
// $XDG_STATE_HOME/<appName>/<appName>.log (~/.local/state when unset; the
// directories are created 0700, the file 0600). The file is rotated before it
// would grow past its cap: the previous file is kept as <appName>.log.1.
// When no file can be written either, messages go to stderr.
//
// Environment, for tests and diagnosis:
//   TEVU_LOG4QT_BACKEND=file   never use the journal
//   TEVU_LOG4QT_FILE=PATH      write to PATH instead of the default file
//   TEVU_LOG4QT_MAX_BYTES=N    rotate at N bytes instead of 1 MiB
//
// May be called again; each call starts over with the current environment.
// Returns 0, or -1 when messages can only go to stderr.
int initTevuLog4qt(const QString &appName);
