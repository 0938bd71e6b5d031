// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistPaths.h"

#include "KistError.h"
#include "KistFileIo.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kist {

// Home directory of the effective user from the password database. Returns an empty string when
// the lookup fails, there is no entry, or the directory is null; an entry larger than the fixed 16
// KiB buffer makes getpwuid_r fail, which also gives empty.
static std::string passwdHome()
{
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd *res = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &res) != 0 || !res || !res->pw_dir)
        return {};
    return res->pw_dir;
}

// Drops trailing slashes but keeps a lone "/": "/home/u//" becomes "/home/u", and "/" stays "/".
static std::string trimSlashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

bool KistPaths::resolve()
{
    const char *home = getenv("HOME");
    // An empty or relative $HOME is ignored in favour of the password database.
    m_home = (home && home[0] == '/') ? std::string(home) : passwdHome();
    if (m_home.empty() || m_home[0] != '/')
        return false;
    m_home = trimSlashes(m_home);
    // For a home of "/" this gives "/.box" rather than "//.box".
    m_boxRoot = (m_home == "/" ? std::string() : m_home) + "/.box";
    const char *xdg = getenv("XDG_DATA_HOME");
    // A relative $XDG_DATA_HOME is ignored, as the XDG rules ask, and ~/.local/share is used
    // instead.
    const std::string dataHome = (xdg && xdg[0] == '/') ? trimSlashes(xdg) : m_home + "/.local/share";
    m_dataDir = dataHome + "/kistadm";
    return true;
}

int KistPaths::ensureDataDirs() const
{
    // Parent first; each step runs only if the one before succeeded, so the first failure is what
    // comes back.
    int rc = KistFileIo::makeDirs(m_dataDir, 0700);
    if (rc == 0)
        rc = KistFileIo::makeDirs(recordDir(), 0700);
    if (rc == 0)
        rc = KistFileIo::makeDirs(sealedDir(), 0700);
    return rc;
}

int KistPaths::ensureBoxRoot() const
{
    return KistFileIo::makeDirs(m_boxRoot, 0700);
}

// Falls back to the effective uid as decimal text when no password entry can be read.
std::string KistPaths::loginName()
{
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd *res = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name)
        return res->pw_name;
    return std::to_string(geteuid());
}

} // namespace kist
