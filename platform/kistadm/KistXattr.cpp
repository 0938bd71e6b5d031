// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistXattr.h"

#include "KistArchiveLib.h"
#include "KistError.h"
#include "KistLog.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace kist {

namespace {

// The *at() forms of the attribute calls are too new to rely on; the
// folder's descriptor under /proc stands in for them, and the l* calls
// never follow a symlink in the last place.
std::string procPath(int dirFd, const char *name)
{
    // The name is appended unchanged after the folder's descriptor link, so it is looked up inside
    // that folder: dirFd 7 and name "a.txt" give "/proc/self/fd/7/a.txt".
    return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

// Both codes mean the filesystem keeps no extended attributes. A read then yields an empty list,
// and a write skips the attribute with a warning.
bool unsupported(int e)
{
    return e == ENOTSUP || e == EOPNOTSUPP;
}

// Each query runs twice: first with a zero size to learn the length, then into a buffer of that
// size. If the list or a value grows between the two calls, the second fails with ERANGE and the
// pair is retried. The result is 0 with out empty when attributes are unsupported, 1 when the
// entry has vanished, and otherwise a logged, negated error.
template<typename ListFn, typename GetFn>
int readWith(const std::string &path, KistXattr::List &out, ListFn listFn, GetFn getFn)
{
    out.clear();
    std::string names;
    for (;;) {
        ssize_t n = listFn(nullptr, 0);
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            // A size of zero means there is nothing to fetch, so the second call is skipped and n
            // stays 0.
            n = n ? listFn(&names[0], names.size()) : 0;
        }
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            break;
        }
        if (errno == ERANGE)
            continue; // grew between the two calls
        if (unsupported(errno))
            return 0;
        if (errno == ENOENT)
            return 1;
        log_error("cannot list the extended attributes of %s: %s", path.c_str(), strerror(errno));
        return -error_from_errno(errno);
    }
    // The list is a run of NUL-terminated names. For "user.a\0user.b\0", pos takes the values 0, 7
    // and 14, and the loop ends at the string's size.
    for (size_t pos = 0; pos < names.size();) {
        const std::string name = names.c_str() + pos;
        pos += name.size() + 1;
        if (name.empty())
            continue;
        std::string value;
        for (;;) {
            ssize_t n = getFn(name.c_str(), nullptr, 0);
            if (n >= 0) {
                value.resize(static_cast<size_t>(n));
                n = n ? getFn(name.c_str(), &value[0], value.size()) : 0;
            }
            if (n >= 0) {
                value.resize(static_cast<size_t>(n));
                out.emplace_back(name, value);
                break;
            }
            if (errno == ERANGE)
                continue;
            // A name that was listed but removed before its value was read is dropped, instead of
            // failing the whole read.
            if (errno == ENODATA)
                break; // removed meanwhile
            log_error("cannot read the attribute %s of %s: %s", name.c_str(), path.c_str(), strerror(errno));
            return -error_from_errno(errno);
        }
    }
    return 0;
}

// Attributes are set in list order. A refused or unsupported one is skipped with a warning. Any
// other error stops the loop, and the attributes before it stay set.
template<typename SetFn>
int applyWith(const std::string &path, const KistXattr::List &list, SetFn setFn)
{
    for (const auto &a : list) {
        if (setFn(a.first.c_str(), a.second.data(), a.second.size()) == 0)
            continue;
        // errno is copied before any logging call can overwrite it.
        const int e = errno;
        if (e == EPERM || e == EACCES || unsupported(e)) {
            log_warning("the attribute %s of %s cannot be given back: %s", a.first.c_str(), path.c_str(),
                        strerror(e));
            continue;
        }
        log_error("cannot give back the attribute %s of %s: %s", a.first.c_str(), path.c_str(), strerror(e));
        return -error_from_errno(e);
    }
    return 0;
}

} // namespace

int KistXattr::readFd(int fd, const std::string &path, List &out)
{
    return readWith(
        path, out, [fd](char *buf, size_t size) { return flistxattr(fd, buf, size); },
        [fd](const char *name, void *buf, size_t size) { return fgetxattr(fd, name, buf, size); });
}

// The l-calls do not follow a symlink in the path's last component. A symlink entry therefore
// reports its own attributes, not those of its target.
int KistXattr::readAt(int dirFd, const char *name, const std::string &path, List &out)
{
    const std::string p = procPath(dirFd, name);
    return readWith(
        path, out, [&p](char *buf, size_t size) { return llistxattr(p.c_str(), buf, size); },
        [&p](const char *attr, void *buf, size_t size) { return lgetxattr(p.c_str(), attr, buf, size); });
}

void KistXattr::addTo(struct archive_entry *e, const List &list)
{
    for (const auto &a : list)
        la::entry_xattr_add_entry(e, a.first.c_str(), a.second.data(), a.second.size());
}

// The iteration is reset first so that it starts at the entry's first attribute. Entries with an
// empty or null name are dropped.
void KistXattr::takeFrom(struct archive_entry *e, List &out)
{
    out.clear();
    la::entry_xattr_reset(e);
    const char *name;
    const void *value;
    size_t size;
    while (la::entry_xattr_next(e, &name, &value, &size) == ARCHIVE_OK) {
        // Either way of writing the same attribute may be present.
        bool seen = false;
        // When "user.x" comes twice, the second pass finds seen true, so the first value is the
        // one kept.
        for (const auto &a : out)
            seen = seen || a.first == name;
        if (name && *name && !seen)
            out.emplace_back(name, std::string(static_cast<const char *>(value), size));
    }
}

int KistXattr::applyFd(int fd, const std::string &path, const List &list)
{
    return applyWith(path, list, [fd](const char *name, const void *value, size_t size) {
        return fsetxattr(fd, name, value, size, 0);
    });
}

int KistXattr::applyAt(int dirFd, const char *name, const std::string &path, const List &list)
{
    // An empty list returns at once, before the /proc path is built or anything is touched.
    if (list.empty())
        return 0;
    const std::string p = procPath(dirFd, name);
    return applyWith(path, list, [&p](const char *attr, const void *value, size_t size) {
        return lsetxattr(p.c_str(), attr, value, size, 0);
    });
}

} // namespace kist
