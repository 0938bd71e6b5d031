// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// Where the boxes of the calling user and the stand-in's own records live.
// Boxes sit at ~/.box/<name>; records, sealed data and the lock file sit in
// a private data directory that is never inside a box.
class KistPaths
{
public:
    // Resolves the directories from $HOME (falling back to the password
    // database) and $XDG_DATA_HOME. Returns false when no home is known.
    bool resolve();

    const std::string &home() const { return m_home; }
    const std::string &boxRoot() const { return m_boxRoot; }
    const std::string &dataDir() const { return m_dataDir; }
    std::string recordDir() const { return m_dataDir + "/boxes"; }
    std::string sealedDir() const { return m_dataDir + "/sealed"; }
    std::string lockFile() const { return m_dataDir + "/lock"; }
    std::string globalKeyFile() const { return m_dataDir + "/globalkey"; }
    std::string boxDir(const std::string &name) const { return m_boxRoot + "/" + name; }

    // Creates the data directory tree (0700) when missing.
    int ensureDataDirs() const;
    // Creates ~/.box (0700) when missing.
    int ensureBoxRoot() const;

    static std::string loginName();

private:
    std::string m_home;
    std::string m_boxRoot;
    std::string m_dataDir;
};

} // namespace kist
