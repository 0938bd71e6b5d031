// SPDX-License-Identifier: GPL-3.0-or-later
#include "DaemonLogging.h"

Q_LOGGING_CATEGORY(lcDaemon, "safedesk.daemon")
