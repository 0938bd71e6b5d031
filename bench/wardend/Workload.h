// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Processes that hold files open: some inside a box directory, some (the
// noise) elsewhere. Every holder is a forked child that opens its files,
// reports ready, and stays until the workload ends.
class Workload
{
public:
    Workload(std::string root, int boxHolders, int filesEach, int noiseHolders, int noiseFilesEach);
    ~Workload();
    Workload(const Workload &) = delete;
    Workload &operator=(const Workload &) = delete;

    bool start();
    void stop();
    const std::string &boxDir() const { return m_boxDir; }
    long boxFiles() const { return long(m_boxHolders) * m_filesEach; }

private:
    bool make_files(const std::string &dir, int holders, int each, std::vector<std::vector<std::string>> &out);
    bool spawn(const std::vector<std::string> &paths);

    std::string m_root;
    std::string m_boxDir;
    int m_boxHolders;
    int m_filesEach;
    int m_noiseHolders;
    int m_noiseFilesEach;
    std::vector<pid_t> m_children;
    int m_ready[2] = {-1, -1};
    int m_hold[2] = {-1, -1};
};
