// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// Box names become directory names under ~/.box and fields of kistsm's
// "|"-separated output, so anything that could escape either is refused.
class KistName
{
public:
    // 0 when the name is acceptable, else -ErrInvalidName / -ErrInvalidArgument.
    static int check(const char *name);
    static bool isValidUtf8(const std::string &s);
};

} // namespace kist
