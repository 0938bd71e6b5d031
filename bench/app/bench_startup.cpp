// SPDX-License-Identifier: GPL-3.0-or-later
// Time from starting safedesk until its first window, the authentication
// dialog, is mapped on the X server, against a minimal Qt Widgets program
// that maps one window, measured alternately in the same run.
//
// Needs an X server and a user whose login uid is their own uid, so run it
// through the test harness as the test account, e.g.
//   tests/harness/run-test --x11 --user --loginuid --
//       <build>/bench/app/bench_startup <build>/manager/safedesk <build>/bench/app/bench_minimal_window 15
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

long windowPid(Display *dpy, Window w, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1 && format == 32)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// Starts `program` with a fresh runtime directory (so that no single-instance
// lock of an earlier run is in the way) and returns the milliseconds until a
// window of that process is mapped, or -1.
double timeToMap(Display *dpy, Atom pidAtom, const char *program, int run)
{
    char runtime[] = "/tmp/bench-startup-XXXXXX";
    if (!mkdtemp(runtime)) {
        std::perror("mkdtemp");
        return -1;
    }
    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            envStore.emplace_back(*e);
    envStore.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
    std::vector<char *> envp;
    for (auto &s : envStore)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    XSync(dpy, True); // drop events of earlier runs
    char *argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program, std::strerror(errno));
        return -1;
    }
    double ms = -1;
    const int fd = ConnectionNumber(dpy);
    while (ms < 0) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && windowPid(dpy, ev.xmap.window, pidAtom) == pid) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                break;
            }
        }
        if (ms >= 0)
            break;
        if (std::chrono::duration<double>(Clock::now() - t0).count() > 30) {
            std::fprintf(stderr, "run %d: %s mapped no window within 30 s\n", run, program);
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "run %d: %s exited before mapping a window\n", run, program);
            pid = 0;
            break;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 20000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::string rm = std::string("rm -rf ") + runtime;
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", runtime);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SAFEDESK MINIMAL_PROGRAM [RUNS]\n", argv[0]);
        return 2;
    }
    if (geteuid() == 0) {
        std::fprintf(stderr, "safedesk refuses root; run this through the harness as the test account:\n"
                             "  tests/harness/run-test --x11 --user --loginuid -- %s %s %s\n",
                     argv[0], argv[1], argv[2]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);

    // One warm-up each: the first start pays for cold caches.
    timeToMap(dpy, pidAtom, argv[1], 0);
    timeToMap(dpy, pidAtom, argv[2], 0);

    std::vector<double> app, base;
    for (int i = 1; i <= runs; ++i) {
        const double a = timeToMap(dpy, pidAtom, argv[1], i);
        const double b = timeToMap(dpy, pidAtom, argv[2], i);
        if (a < 0 || b < 0)
            return 1;
        app.push_back(a);
        base.push_back(b);
    }
    const double ma = median(app), mb = median(base);
    std::printf("start until the first window is mapped, median of %d runs\n", runs);
    std::printf("  safedesk (authentication dialog): %8.1f ms\n", ma);
    std::printf("  minimal Qt Widgets window:        %8.1f ms\n", mb);
    std::printf("  ratio: %.2fx (target: at most 1.5x)\n", ma / mb);
    XCloseDisplay(dpy);
    return 0;
}
