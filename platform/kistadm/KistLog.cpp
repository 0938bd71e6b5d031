// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistLog.h"

#include <cstdarg>
#include <cstdio>

namespace kist {

static void vlog(const char *level, const char *fmt, va_list ap)
{
    char line[1024];
    vsnprintf(line, sizeof line, fmt, ap);
    // One write per line keeps lines whole when several threads log.
    fprintf(stderr, "kistadm %s: %s\n", level, line);
}

void log_error(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog("error", fmt, ap);
    va_end(ap);
}

void log_warning(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog("warning", fmt, ap);
    va_end(ap);
}

} // namespace kist
