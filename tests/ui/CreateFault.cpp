// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateFault.h"

#include <kistadm.h>

#include <QCursor>
#include <QGuiApplication>

#include <dlfcn.h>

namespace {

// One entry per ECall. Zero passes the call on to the library, and any other value is returned in
// its place. passAll sets every entry back to zero.
int g_results[CreateFault::eCallCount] = {0, 0, 0};
// Stays -1 until box_crypto_create first runs.
int g_cursorAtEncryptedCreate = -1;

template<typename F>
F next(const char *name)
{
    // RTLD_NEXT finds the next definition after this object, so each wrapper reaches the library's
    // function and not itself.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void CreateFault::failWith(ECall call, int result)
{
    g_results[call] = result;
}

int CreateFault::cursorAtEncryptedCreate()
{
    return g_cursorAtEncryptedCreate;
}

void CreateFault::passAll()
{
    for (int &r : g_results)
        r = 0;
}

extern "C" int box_create(const char *name)
{
    if (g_results[CreateFault::eCreatePlain] != 0)
        return g_results[CreateFault::eCreatePlain];
    // Looked up once, on the first call that passes through. A call made to fail returns before
    // this line.
    static const auto real = next<int (*)(const char *)>("box_create");
    return real(name);
}

extern "C" int box_crypto_create(const char *name, const char *passphrase, int len)
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    // Recorded before the fault check, so a test can read the cursor even when the call is made to
    // fail.
    g_cursorAtEncryptedCreate = cursor ? int(cursor->shape()) : -1;
    if (g_results[CreateFault::eCreateEncrypted] != 0)
        return g_results[CreateFault::eCreateEncrypted];
    static const auto real = next<int (*)(const char *, const char *, int)>("box_crypto_create");
    return real(name, passphrase, len);
}

extern "C" int box_create_global_key(char *key, int *len)
{
    if (g_results[CreateFault::eCreateGlobalKey] != 0)
        return g_results[CreateFault::eCreateGlobalKey];
    static const auto real = next<int (*)(char *, int *)>("box_create_global_key");
    return real(key, len);
}
