// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kist {

// Restores a sealed archive into an empty directory. Every entry is created
// relative to that directory without following symlinks, so not even an
// archive forged with the right key could write outside it.
class KistRestorer
{
public:
    static int restore(int inFd, const std::string &boxPriv, int targetFd);
    // For a damaged archive: restores every entry whose data authenticates
    // and names the others in `lost` (or, where their names were damaged
    // too, the stretch of the archive they were in). 0 unless the target
    // itself fails.
    static int salvage(int inFd, const std::string &boxPriv, int targetFd, std::vector<std::string> &lost);
};

} // namespace kist
