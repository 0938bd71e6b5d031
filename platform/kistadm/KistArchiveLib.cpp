// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistArchiveLib.h"

#include "KistError.h"
#include "KistLog.h"

#include <dlfcn.h>
#include <mutex>

namespace kist {
namespace la {

#define KIST_ARCHIVE_DEFINE(name) decltype(&::archive_##name) name = nullptr;
KIST_ARCHIVE_FUNCTIONS(KIST_ARCHIVE_DEFINE)
#undef KIST_ARCHIVE_DEFINE

namespace {

// The soname the library was built against, found the way the loader finds
// a linked library; never a path from the environment or the caller.
constexpr char kSoname[] = "libarchive.so.13";
static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000,
              "libarchive 3 is soname 13");

int resolve()
{
    // Never closed: the functions stay in use for the life of the process.
    void *lib = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        log_error("cannot load %s for the box archives: %s", kSoname, dlerror());
        return -ErrIo;
    }
    bool complete = true;
#define KIST_ARCHIVE_RESOLVE(name) \
    name = reinterpret_cast<decltype(name)>(dlsym(lib, "archive_" #name)); \
    if (!name) { \
        log_error("%s lacks archive_" #name ": %s", kSoname, dlerror()); \
        complete = false; \
    }
    KIST_ARCHIVE_FUNCTIONS(KIST_ARCHIVE_RESOLVE)
#undef KIST_ARCHIVE_RESOLVE
    return complete ? 0 : -ErrIo;
}

} // namespace

int load()
{
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] { result = resolve(); });
    if (result != 0)
        log_error("the box archives cannot be written or read without libarchive");
    return result;
}

} // namespace la
} // namespace kist
