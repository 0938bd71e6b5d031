// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistUserLock.h"

#include "KistError.h"
#include "KistLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace kist {

KistUserLock::~KistUserLock()
{
    release();
}

// Drops any lock already held, then opens or creates the file with mode 0600; O_NOFOLLOW makes a
// symlink at the path fail rather than lock its target. Returns the descriptor or a negative
// error.
int KistUserLock::open_(const std::string &lockFile)
{
    release();
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_error("cannot open the lock file %s: %s", lockFile.c_str(), strerror(errno));
        return -error_from_errno(errno);
    }
    return fd;
}

int KistUserLock::acquire(const std::string &lockFile, int timeoutMs)
{
    const int fd = open_(lockFile);
    if (fd < 0)
        return fd;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    // Polls the non-blocking lock every 20 ms until timeoutMs has passed on the monotonic clock; a
    // timeout of 0 or less still gives one attempt, and EINTR counts as a retry.
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return 0;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            log_error("cannot lock %s: %s", lockFile.c_str(), strerror(errno));
            close(fd);
            return -ErrIo;
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeoutMs) {
            log_error("another box operation held the lock for more than %d ms", timeoutMs);
            close(fd);
            return -ErrBusy;
        }
        const struct timespec pause = { 0, 20 * 1000 * 1000 };
        nanosleep(&pause, nullptr);
    }
}

// A single attempt; on any failure no descriptor stays open and false is returned.
bool KistUserLock::tryAcquire(const std::string &lockFile)
{
    const int fd = open_(lockFile);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void KistUserLock::release()
{
    // Closing the descriptor releases the flock; O_CLOEXEC keeps children that exec from holding
    // it.
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace kist
