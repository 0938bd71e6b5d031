// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Only stores the settings. No files, pipes or processes exist until start.
Workload::Workload(std::string root, int boxHolders, int filesEach, int noiseHolders, int noiseFilesEach)
    : m_root(std::move(root))
    , m_boxDir(m_root + "/box")
    , m_boxHolders(boxHolders)
    , m_filesEach(filesEach)
    , m_noiseHolders(noiseHolders)
    , m_noiseFilesEach(noiseFilesEach)
{
}

// Calling stop releases and reaps any children that are still holding files.
Workload::~Workload()
{
    stop();
}

// Creates dir with one subdirectory pN per holder, each holding each empty files, and appends one
// path list per holder to out. Existing directories are accepted, and O_CREAT without O_TRUNC
// leaves existing files as they are.
bool Workload::make_files(const std::string &dir, int holders, int each,
                          std::vector<std::vector<std::string>> &out)
{
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    for (int h = 0; h < holders; ++h) {
        const std::string sub = dir + "/p" + std::to_string(h);
        if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        std::vector<std::string> paths;
        for (int f = 0; f < each; ++f) {
            paths.push_back(sub + "/file-" + std::to_string(f) + ".txt");
            const int fd = ::open(paths.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
        out.push_back(std::move(paths));
    }
    return true;
}

// The child opens every path and keeps them open. It reports readiness with one byte on m_ready,
// then blocks reading m_hold until end of file, which comes only when the parent closes the write
// end in stop.
bool Workload::spawn(const std::vector<std::string> &paths)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Only async-signal-safe calls from here: the parent has threads.
        ::close(m_hold[1]);
        for (const std::string &p : paths) {
            if (::open(p.c_str(), O_RDONLY) < 0)
                ::_exit(1);
        }
        const char ok = 'r';
        if (::write(m_ready[1], &ok, 1) != 1)
            ::_exit(1);
        ::close(m_ready[1]);
        char c;
        while (::read(m_hold[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    m_children.push_back(pid);
    return true;
}

bool Workload::start()
{
    // 2,000 descriptors a process is past the usual soft limit.
    rlimit lim;
    // The soft limit is raised to the hard limit, and the forked children inherit it.
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (::mkdir(m_root.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    std::vector<std::vector<std::string>> box, noise;
    if (!make_files(m_boxDir, m_boxHolders, m_filesEach, box)
        || !make_files(m_root + "/noise", m_noiseHolders, m_noiseFilesEach, noise))
        return false;
    if (::pipe2(m_ready, O_CLOEXEC) != 0 || ::pipe2(m_hold, O_CLOEXEC) != 0)
        return false;
    for (const auto &paths : box) {
        if (!spawn(paths))
            return false;
    }
    for (const auto &paths : noise) {
        if (!spawn(paths))
            return false;
    }
    // From now on only the children that are still opening hold the write
    // end, so one that fails cannot leave us waiting forever.
    ::close(m_ready[1]);
    m_ready[1] = -1;
    // One byte per child. If a child exits before writing, all write ends close, read returns 0
    // and start fails instead of blocking.
    for (size_t ready = 0; ready < m_children.size(); ++ready) {
        char c;
        if (::read(m_ready[0], &c, 1) != 1)
            return false;
    }
    return true;
}

// Closing m_hold[1] gives every child end of file, so each one exits and waitpid can reap it.
// Descriptors are reset to -1 afterwards, so a repeated call closes nothing twice.
void Workload::stop()
{
    if (m_hold[1] >= 0)
        ::close(m_hold[1]);
    m_hold[1] = -1;
    for (pid_t pid : m_children)
        ::waitpid(pid, nullptr, 0);
    m_children.clear();
    for (int *fd : {&m_ready[0], &m_ready[1], &m_hold[0]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}
