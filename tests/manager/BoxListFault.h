// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <kistadm.h>

#include <vector>

// Stands between the program and the library's box_get_list (the test
// executable defines the symbol, so it wins over the library's): by default
// it passes every call on; a test can make the call fail or hand out records
// of its own making.
class BoxListFault
{
public:
    static void passThrough();
    static void failWith(int result);
    static void serve(const std::vector<box_info> &records);
    static int calls();
};
