// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <sys/types.h>
#include <vector>

class QObject;

// Who asks: the uid the bus vouches for, with that account's groups.
struct Caller
{
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;

    // Looks the account up; false when the uid has no account.
    bool lookUp(uid_t callerUid);
};

// Runs file-system work for one caller on a thread of its own, under the
// caller's file-system identity, so the kernel checks every folder on the
// way as it would for the caller. A path on a hung file system can block
// such a thread forever: the caller is answered when the time limit runs
// out, the thread is left behind, and each account may only have a few of
// them at once, so a hung path never stalls anyone else.
class CallerTask
{
public:
    static constexpr int kMaxPerAccount = 16;

    // Starts `work`; `done(true)` runs on `context`'s thread when it ends
    // within `timeoutMs`, `done(false)` when the time ran out first.
    // Returns false, running nothing, when the account is at its limit.
    static bool start(const Caller &caller, std::function<void()> work, QObject *context, int timeoutMs,
                      std::function<void(bool inTime)> done);
    // Threads still running for this uid.
    static int running(uid_t uid);
};
