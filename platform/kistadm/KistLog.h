// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kist {

// Failures go to standard error with a fixed prefix, so that they land in the
// journal of whatever program loaded the library. Never pass a secret here.
void log_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void log_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace kist
