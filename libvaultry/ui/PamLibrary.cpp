// SPDX-License-Identifier: GPL-3.0-or-later
#include "PamLibrary.h"

#include "VaultryLogging.h"

#include <QDebug>

#include <dlfcn.h>
#include <mutex>

namespace {
// The soname the library was built against, found the way the loader finds
// a linked library; never a path from the environment or the caller.
constexpr char kSoname[] = "libpam.so.0";

template<typename F>
bool resolve(F &fn, const char *name, QString *why)
{
    // Looked up in the process's global scope, as a linked symbol would be,
    // so that a preloaded interposer (pam_wrapper in the tests) still wins.
    dlerror();
    fn = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    if (fn)
        return true;
    const char *err = dlerror();
    *why = QStringLiteral("%1 lacks %2: %3").arg(QLatin1String(kSoname), QLatin1String(name),
                                                 QString::fromLocal8Bit(err ? err : "not found"));
    return false;
}

bool load(PamLibrary &lib, QString *why)
{
    // Never closed: PAM modules it loads may leave state behind that lives
    // as long as the process.
    if (!dlopen(kSoname, RTLD_NOW | RTLD_GLOBAL)) {
        const char *err = dlerror();
        *why = QString::fromLocal8Bit(err ? err : kSoname);
        return false;
    }
    return resolve(lib.start, "pam_start", why) && resolve(lib.authenticate, "pam_authenticate", why)
           && resolve(lib.acct_mgmt, "pam_acct_mgmt", why) && resolve(lib.strerror, "pam_strerror", why)
           && resolve(lib.end, "pam_end", why);
}
} // namespace

const PamLibrary *PamLibrary::get()
{
    static std::once_flag once;
    static PamLibrary lib;
    static bool loaded = false;
    static QString why;
    std::call_once(once, [] { loaded = load(lib, &why); });
    if (!loaded)
        qCWarning(lcUi).noquote() << "PamAuthenticDialog: cannot load" << kSoname << "to check the password:" << why;
    return loaded ? &lib : nullptr;
}
