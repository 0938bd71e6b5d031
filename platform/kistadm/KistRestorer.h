// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// Restores a sealed archive into an empty directory. Every entry is created
// relative to that directory without following symlinks, so not even an
// archive forged with the right key could write outside it.
class KistRestorer
{
public:
    static int restore(int inFd, const std::string &boxPriv, int targetFd);
};

} // namespace kist
