// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagerLogging.h"

// Logging rules can enable or silence this category by that name.
Q_LOGGING_CATEGORY(lcManager, "safedesk.manager")
