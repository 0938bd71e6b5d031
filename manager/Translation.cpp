// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translation.h"

#include <libintl.h>

QString gtr(const char *msgid)
{
    // dgettext rather than gettext: the library the process loads may switch
    // the current domain, the manager's texts must still come from its own.
    return QString::fromUtf8(dgettext("safedesk", msgid));
}
