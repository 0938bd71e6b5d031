// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// Writes everything below a box directory (files, folders, symlinks, fifos,
// hard links, modes and times) as a tar stream into a sealed container.
class KistArchiver
{
public:
    // `boxFd` is the open box directory, `outFd` the new sealed file.
    static int seal(int boxFd, int outFd, const std::string &boxPub);
};

} // namespace kist
