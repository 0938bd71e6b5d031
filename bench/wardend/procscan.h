// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Number of open descriptors, over all processes, whose target starts with
// prefix; -1 when /proc cannot be read. The plain scan reads each link by
// its full path, as a minimal C program does.
long procscan_count(const char *prefix);
// The same with readlinkat() relative to each descriptor directory, which
// spares the kernel the path walk: the strictest baseline.
long procscan_count_at(const char *prefix);

#ifdef __cplusplus
}
#endif
