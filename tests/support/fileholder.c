// SPDX-License-Identifier: GPL-3.0-or-later
// Fixture process for the open-file tests: opens every path it is given,
// each COPIES times, says "ready" on stdout and holds them until its stdin
// closes (or it is killed).
//   safedesk-fileholder COPIES PATH...
// A PATH may also be "dir:DIR" (every file in DIR), "map:FILE" (a writable
// shared mapping, its descriptor closed), "cwd:DIR" (the working directory)
// or "fork:N" (N children that hold what was opened so far and die with
// the holder).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// open() for paths of any length: longer than PATH_MAX, step by step.
static int open_deep(const char *path, int flags)
{
    if (strlen(path) < PATH_MAX)
        return open(path, flags);
    int dir = open(*path == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
    char part[NAME_MAX + 1];
    const char *p = path;
    while (dir >= 0) {
        while (*p == '/')
            ++p;
        const char *end = strchr(p, '/');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len > NAME_MAX) {
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(part, p, len);
        part[len] = '\0';
        const int next = openat(dir, part, end ? O_PATH | O_DIRECTORY : flags);
        close(dir);
        if (!end)
            return next;
        dir = next;
        p = end;
    }
    return -1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s COPIES PATH...\n", argv[0]);
        return 2;
    }
    const int copies = atoi(argv[1]);
    struct rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    for (int i = 2; i < argc; ++i) {
        if (strncmp(argv[i], "dir:", 4) == 0) {
            DIR *dir = opendir(argv[i] + 4);
            if (!dir) {
                fprintf(stderr, "cannot read %s: %s\n", argv[i] + 4, strerror(errno));
                return 1;
            }
            for (struct dirent *e; (e = readdir(dir));) {
                if (e->d_name[0] != '.' && openat(dirfd(dir), e->d_name, O_RDONLY | O_NOCTTY) < 0) {
                    fprintf(stderr, "cannot open %s: %s\n", e->d_name, strerror(errno));
                    return 1;
                }
            }
            continue; // the directory's own descriptor stays open too
        }
        if (strncmp(argv[i], "map:", 4) == 0) {
            const int fd = open_deep(argv[i] + 4, O_RDWR | O_NOCTTY);
            if (fd < 0 || ftruncate(fd, 4096) != 0 ||
                mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) == MAP_FAILED) {
                fprintf(stderr, "cannot map %s: %s\n", argv[i] + 4, strerror(errno));
                return 1;
            }
            close(fd);
            continue;
        }
        if (strncmp(argv[i], "cwd:", 4) == 0) {
            const int dir = open_deep(argv[i] + 4, O_RDONLY | O_DIRECTORY);
            if (dir < 0 || fchdir(dir) != 0) {
                fprintf(stderr, "cannot enter %s: %s\n", argv[i] + 4, strerror(errno));
                return 1;
            }
            continue;
        }
        if (strncmp(argv[i], "fork:", 5) == 0) {
            const pid_t parent = getpid();
            for (int n = atoi(argv[i] + 5); n > 0; --n) {
                const pid_t child = fork();
                if (child < 0) {
                    fprintf(stderr, "cannot fork: %s\n", strerror(errno));
                    return 1;
                }
                if (child == 0) {
                    prctl(PR_SET_PDEATHSIG, SIGKILL);
                    if (getppid() != parent)
                        _exit(0);
                    for (;;)
                        pause();
                }
            }
            continue;
        }
        for (int c = 0; c < copies; ++c) {
            if (open_deep(argv[i], O_RDONLY | O_NOCTTY) < 0) {
                fprintf(stderr, "cannot open %s: %s\n", argv[i], strerror(errno));
                return 1;
            }
        }
    }
    fputs("ready\n", stdout);
    fflush(stdout);
    char buf[64];
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    return 0;
}
