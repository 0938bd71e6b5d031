// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <security/pam_appl.h>

// libpam, loaded when a password is first checked rather than with the
// library: every program that loads libvaultry would otherwise map libpam and
// libaudit before it shows anything, whether it authenticates or not.
struct PamLibrary
{
    decltype(&::pam_start) start = nullptr;
    decltype(&::pam_authenticate) authenticate = nullptr;
    decltype(&::pam_acct_mgmt) acct_mgmt = nullptr;
    decltype(&::pam_strerror) strerror = nullptr;
    decltype(&::pam_end) end = nullptr;

    // The functions, or null when libpam cannot be loaded (the cause is
    // logged each time). Safe from any thread.
    static const PamLibrary *get();
};
