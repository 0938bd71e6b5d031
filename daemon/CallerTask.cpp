// SPDX-License-Identifier: GPL-3.0-or-later
#include "CallerTask.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <grp.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_countMutex;
std::map<uid_t, int> g_running;

// The raw system calls change the calling thread alone; the C library's
// wrappers for setgroups() would change every thread of the daemon.
bool become(const Caller &caller)
{
    if (caller.uid == 0)
        return true;
    if (::syscall(SYS_setgroups, caller.groups.size(), caller.groups.data()) != 0)
        return false;
    ::syscall(SYS_setfsgid, caller.gid);
    ::syscall(SYS_setfsuid, caller.uid);
    // setfsuid() reports the previous value, never an error: ask again.
    return uid_t(::syscall(SYS_setfsuid, -1)) == caller.uid && gid_t(::syscall(SYS_setfsgid, -1)) == caller.gid;
}

} // namespace

bool Caller::lookUp(uid_t callerUid)
{
    uid = callerUid;
    struct passwd pwd;
    struct passwd *found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(callerUid, &pwd, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    gid = pwd.pw_gid;
    int count = 64;
    groups.resize(size_t(count));
    while (::getgrouplist(pwd.pw_name, gid, groups.data(), &count) < 0)
        groups.resize(size_t(count));
    groups.resize(size_t(count));
    return true;
}

bool CallerTask::start(const Caller &caller, std::function<void()> work, QObject *context, int timeoutMs,
                       std::function<void(bool)> done)
{
    {
        std::lock_guard<std::mutex> lock(g_countMutex);
        int &n = g_running[caller.uid];
        if (caller.uid != 0 && n >= kMaxPerAccount)
            return false;
        ++n;
    }
    // Whichever comes first, the end of the work or the time limit, answers.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    QTimer::singleShot(timeoutMs, context, [settled, finish] {
        if (!settled->exchange(true))
            (*finish)(false);
    });
    std::thread([caller, work = std::move(work), context, settled, finish] {
        if (become(caller))
            work();
        // Credentials could not be taken: the work is skipped and its
        // result stays at the refusal it starts with.
        {
            std::lock_guard<std::mutex> lock(g_countMutex);
            if (--g_running[caller.uid] == 0)
                g_running.erase(caller.uid);
        }
        if (settled->load())
            return;
        QMetaObject::invokeMethod(context, [settled, finish] {
            if (!settled->exchange(true))
                (*finish)(true);
        }, Qt::QueuedConnection);
    }).detach();
    return true;
}

int CallerTask::running(uid_t uid)
{
    std::lock_guard<std::mutex> lock(g_countMutex);
    const auto it = g_running.find(uid);
    return it == g_running.end() ? 0 : it->second;
}
