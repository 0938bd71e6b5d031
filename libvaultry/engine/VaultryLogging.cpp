// SPDX-License-Identifier: GPL-3.0-or-later
#include "VaultryLogging.h"

// Each name here is what QT_LOGGING_RULES entries match, e.g. safedesk.engine.debug=false.
Q_LOGGING_CATEGORY(lcEngine, "safedesk.engine")
Q_LOGGING_CATEGORY(lcOperations, "safedesk.operations")
Q_LOGGING_CATEGORY(lcUi, "safedesk.ui")
