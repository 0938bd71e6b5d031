// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stands between the code under test and the library's calls that create
// boxes and the global key (the test executable defines the symbols, so
// they win over the library's). Each call passes on to the library until a
// test makes it fail with a result of its choosing.
class CreateFault
{
public:
    enum ECall { eCreatePlain, eCreateEncrypted, eCreateGlobalKey, eCallCount };

    static void failWith(ECall call, int result);
    static void passAll();
    // Shape of the application's override cursor when the library last
    // created an encrypted box; -1 for none.
    static int cursorAtEncryptedCreate();
};
