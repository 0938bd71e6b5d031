// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// The per-user lock that serialises every change to boxes across safedesk,
// the file manager and kistsm. flock() is released by the kernel when its
// holder dies, so a killed process never leaves the user locked out.
class KistUserLock
{
public:
    KistUserLock() = default;
    ~KistUserLock();
    KistUserLock(const KistUserLock &) = delete;
    KistUserLock &operator=(const KistUserLock &) = delete;

    // Waits up to timeoutMs; 0 or -ErrBusy / another negated error.
    int acquire(const std::string &lockFile, int timeoutMs);
    // Takes the lock only if it is free right now.
    bool tryAcquire(const std::string &lockFile);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int open_(const std::string &lockFile);
    int m_fd = -1;
};

} // namespace kist
