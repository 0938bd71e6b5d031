// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The library's logging categories, one per part. Every level is on by
// default; QT_LOGGING_RULES narrows them, e.g. "safedesk.ui.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcOperations)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
