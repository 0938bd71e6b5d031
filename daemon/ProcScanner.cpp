// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcScanner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Link targets are read whole, however long; this only bounds a runaway.
constexpr size_t kMaxLinkTarget = 1 << 20;

// Only numeric entries are processes. "self" and "thread-self" would list the
// walker's own descriptors a second time, and read as a number they give
// pid 0, which kill() takes for the daemon's whole process group.
bool is_pidName(const char *name)
{
    if (*name == '\0')
        return false;
    for (const char *p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

// readlinkat() into buf, growing it until the target fits. Returns the
// target's length, or -1 when the link is gone or unreadable.
ssize_t read_linkTarget(int dirFd, const char *name, std::vector<char> &buf)
{
    for (;;) {
        const ssize_t n = ::readlinkat(dirFd, name, buf.data(), buf.size());
        if (n < 0)
            return -1;
        if (static_cast<size_t>(n) < buf.size())
            return n;
        if (buf.size() >= kMaxLinkTarget)
            return -1;
        buf.resize(buf.size() * 2);
    }
}

// The whole of a small /proc file; empty when it cannot be read.
bool read_whole(int dirFd, const char *name, std::string &out)
{
    out.clear();
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(chunk, size_t(n));
    }
}

ino_t mountNamespaceOf(int dirFd, const char *name)
{
    struct stat st;
    return ::fstatat(dirFd, name, &st, 0) == 0 ? st.st_ino : 0;
}

} // namespace

bool ProcScanner::Result::heldBy(size_t index, uid_t uid) const
{
    if (firstUid[index] == uid)
        return true;
    const auto more = moreUids.find(index);
    if (more == moreUids.end())
        return false;
    for (uid_t u : more->second) {
        if (u == uid)
            return true;
    }
    return false;
}

struct ProcScanner::Collector
{
    const std::vector<std::string> &prefixes;
    std::vector<ino_t> namespaces;
    std::vector<Result> &results;
    // Per prefix: raw path -> index. The views point into Result::paths,
    // whose strings a deque never moves.
    std::vector<std::unordered_map<std::string_view, size_t>> seen;

    Collector(const std::vector<std::string> &p, std::vector<Result> &r)
        : prefixes(p)
        , results(r)
        , seen(p.size())
    {
        results.assign(p.size(), Result());
        for (auto &s : seen)
            s.reserve(1024);
    }

    // Links whose targets are too long for the kernel to name, as paths
    // below /proc, with their holders.
    struct LongTarget
    {
        pid_t pid;
        uid_t uid;
        ino_t mountNamespace;
        std::string link;
    };
    std::vector<LongTarget> longTargets;

    // The namespace of the process being read.
    ino_t current = 0;

    void add(pid_t pid, uid_t uid, const char *target, size_t len)
    {
        for (size_t i = 0; i < prefixes.size(); ++i) {
            const std::string &prefix = prefixes[i];
            if (namespaces[i] == current && len > prefix.size() && std::memcmp(target, prefix.data(), prefix.size()) == 0)
                add_below(i, pid, uid, std::string_view(target + prefix.size(), len - prefix.size()));
        }
    }

    void add_below(size_t i, pid_t pid, uid_t uid, std::string_view rest)
    {
        Result &r = results[i];
        if (r.pids.empty() || r.pids.back().first != pid)
            r.pids.emplace_back(pid, uid);
        const auto found = seen[i].find(rest);
        if (found == seen[i].end()) {
            r.paths.emplace_back(rest);
            r.firstUid.push_back(uid);
            r.pathBytes += rest.size();
            seen[i].emplace(std::string_view(r.paths.back()), r.paths.size() - 1);
        } else if (!r.heldBy(found->second, uid)) {
            r.moreUids[found->second].push_back(uid);
        }
    }

    void read_link(int dirFd, const char *name, pid_t pid, uid_t uid, const char *linkDir, std::vector<char> &target)
    {
        const ssize_t n = read_linkTarget(dirFd, name, target);
        if (n > 0)
            add(pid, uid, target.data(), size_t(n));
        else if (n < 0 && errno == ENAMETOOLONG)
            longTargets.push_back({pid, uid, current, std::to_string(pid) + linkDir + name});
    }

    void name_longTargets(int procFd);
};

// The kernel names a link's target relative to the reader's root and gives
// up past PATH_MAX. Read from a thread whose root is the box, a target below
// it is named relative to the box, and so fits unless it is that long
// within the box itself. A name that resolves there to the very file the
// link points to is below the box.
void ProcScanner::Collector::name_longTargets(int procFd)
{
    for (size_t i = 0; i < prefixes.size(); ++i) {
        std::thread([&, i] {
            if (::unshare(CLONE_FS) != 0 || ::chroot(prefixes[i].c_str()) != 0 || ::chdir("/") != 0)
                return;
            std::vector<char> target(4096);
            for (const LongTarget &t : longTargets) {
                if (t.mountNamespace != namespaces[i])
                    continue;
                const ssize_t n = read_linkTarget(procFd, t.link.c_str(), target);
                if (n < 2 || target[0] != '/')
                    continue;
                struct statx atLink;
                struct statx atName;
                const std::string name(target.data() + 1, size_t(n - 1));
                if (::statx(procFd, t.link.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &atLink) == 0 &&
                    ::statx(AT_FDCWD, name.c_str(), AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, STATX_INO, &atName) == 0 &&
                    atLink.stx_ino == atName.stx_ino && atLink.stx_dev_major == atName.stx_dev_major &&
                    atLink.stx_dev_minor == atName.stx_dev_minor)
                    add_below(i, t.pid, t.uid, name);
            }
        }).join();
    }
}

ino_t ProcScanner::mountNamespaceOf(pid_t pid)
{
    return ::mountNamespaceOf(AT_FDCWD, ("/proc/" + std::to_string(pid) + "/ns/mnt").c_str());
}

bool ProcScanner::scan(const std::vector<std::string> &prefixes, Holds holds, std::vector<Result> &results,
                       const std::vector<ino_t> &namespaces)
{
    Collector collect(prefixes, results);
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    const int procFd = ::dirfd(proc);
    const ino_t ownNamespace = ::mountNamespaceOf(AT_FDCWD, "/proc/self/ns/mnt");
    if (ownNamespace == 0) {
        ::closedir(proc);
        return false;
    }
    collect.namespaces.assign(prefixes.size(), ownNamespace);
    for (size_t i = 0; i < namespaces.size() && i < prefixes.size(); ++i) {
        if (namespaces[i] != 0)
            collect.namespaces[i] = namespaces[i];
    }
    std::vector<char> target(4096);
    std::string maps;

    while (const dirent *procEntry = ::readdir(proc)) {
        if (!is_pidName(procEntry->d_name))
            continue;
        const int pidFd = ::openat(procFd, procEntry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (pidFd < 0)
            continue; // gone
        struct stat st;
        // The same path in another mount namespace is another file; listing
        // it would let anyone plant entries the box's owner cannot clear.
        collect.current = ::mountNamespaceOf(pidFd, "ns/mnt");
        if (::fstat(pidFd, &st) != 0 || collect.current == 0) {
            ::close(pidFd);
            continue;
        }
        const pid_t pid = std::atoi(procEntry->d_name);
        const uid_t uid = st.st_uid;

        const int fdDirFd = ::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR *fdDir = fdDirFd >= 0 ? ::fdopendir(fdDirFd) : nullptr) {
            while (const dirent *fdEntry = ::readdir(fdDir)) {
                if (fdEntry->d_name[0] != '.')
                    collect.read_link(fdDirFd, fdEntry->d_name, pid, uid, "/fd/", target);
            }
            ::closedir(fdDir);
        } else if (fdDirFd >= 0) {
            ::close(fdDirFd);
        }

        if (holds == Holds::All) {
            collect.read_link(pidFd, "cwd", pid, uid, "/", target);
            // "start-end perms offset dev inode path": only writable shared
            // mappings of files; the path is read from map_files, which
            // gives it unescaped.
            if (read_whole(pidFd, "maps", maps)) {
                int mapFd = -1; // opened once a mapping needs it
                size_t line = 0;
                while (line < maps.size()) {
                    size_t end = maps.find('\n', line);
                    if (end == std::string::npos)
                        end = maps.size();
                    const size_t space = maps.find(' ', line);
                    if (space != std::string::npos && space + 4 < end && maps[space + 2] == 'w' &&
                        maps[space + 4] == 's' && maps.find('/', space) < end) {
                        if (mapFd < 0)
                            mapFd = ::openat(pidFd, "map_files", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                        const std::string range = maps.substr(line, space - line);
                        if (mapFd >= 0)
                            collect.read_link(mapFd, range.c_str(), pid, uid, "/map_files/", target);
                    }
                    line = end + 1;
                }
                if (mapFd >= 0)
                    ::close(mapFd);
            }
        }
        ::close(pidFd);
    }
    if (!collect.longTargets.empty())
        collect.name_longTargets(procFd);
    ::closedir(proc);
    return true;
}
