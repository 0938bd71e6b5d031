// SPDX-License-Identifier: GPL-3.0-or-later
// Fixture process for the open-file tests: opens every path it is given,
// each COPIES times, says "ready" on stdout and holds them until its stdin
// closes (or it is killed).
//   safedesk-fileholder COPIES PATH...
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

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
        for (int c = 0; c < copies; ++c) {
            if (open(argv[i], O_RDONLY | O_NOCTTY) < 0) {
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
