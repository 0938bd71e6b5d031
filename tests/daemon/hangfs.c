// SPDX-License-Identifier: GPL-3.0-or-later
// A file system whose root lists one entry, "hang", that never answers:
// every lookup below the root blocks until the file system is unmounted.
//   safedesk-hangfs MOUNTPOINT   (runs in the foreground)
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int hang_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    if (strcmp(path, "/") == 0) {
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    for (;;)
        pause();
    return -ENOENT;
}

static const struct fuse_operations ops = {
    .getattr = hang_getattr,
};

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    char *args[] = {argv[0], "-f", "-o", "allow_other", argv[1], NULL};
    return fuse_main(5, args, &ops, NULL);
}
