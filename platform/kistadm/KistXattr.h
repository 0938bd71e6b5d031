// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

struct archive_entry;

namespace kist {

// Extended attributes of a box entry, POSIX ACLs included: the kernel shows
// an ACL as the attribute "system.posix_acl_access" (or "_default" on a
// folder) and takes it back in the same form.
class KistXattr
{
public:
    using List = std::vector<std::pair<std::string, std::string>>;

    // Every attribute the caller may read, from an open file or folder, or
    // from the entry `name` below `dirFd` without following a symlink.
    // 0, 1 when the entry has gone, or a negated kist::Error; the cause is
    // logged under `path`.
    static int readFd(int fd, const std::string &path, List &out);
    static int readAt(int dirFd, const char *name, const std::string &path, List &out);
    static void addTo(struct archive_entry *e, const List &list);
    static void takeFrom(struct archive_entry *e, List &out);

    // Gives the attributes back. One the caller may not set (a security
    // label, say) is logged and skipped: the content matters more than
    // its label. A lack of space or an I/O error fails the restore.
    static int applyFd(int fd, const std::string &path, const List &list);
    static int applyAt(int dirFd, const char *name, const std::string &path, const List &list);
};

} // namespace kist
