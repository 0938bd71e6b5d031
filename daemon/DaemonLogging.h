// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The daemon's logging category; see the README on turning it down.
Q_DECLARE_LOGGING_CATEGORY(lcDaemon)
