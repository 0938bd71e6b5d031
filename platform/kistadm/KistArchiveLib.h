// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace kist {

// libarchive, loaded the first time a box is locked or unlocked rather than
// with the library: a program that only lists boxes (the manager while it
// starts) should not pay for the archive code and the compressors it pulls.
//
// Every libarchive function that the archiver and the restorer call is here
// under its own name without the "archive_" prefix, typed from the header.
namespace la {

// 0 once the functions below can be called, or -ErrIo when libarchive cannot
// be loaded (the cause is logged). Safe to call from any thread, any number
// of times; a failure is reported again on each call.
int load();

#define KIST_ARCHIVE_FUNCTIONS(X) \
    X(entry_atime) X(entry_atime_nsec) X(entry_filetype) X(entry_free) X(entry_hardlink) X(entry_mtime) \
    X(entry_mtime_nsec) X(entry_new) X(entry_pathname) X(entry_perm) X(entry_set_atime) X(entry_set_gid) \
    X(entry_set_hardlink) X(entry_set_mode) X(entry_set_mtime) X(entry_set_pathname) X(entry_set_size) \
    X(entry_set_symlink) X(entry_set_uid) X(entry_size) X(entry_sparse_add_entry) X(entry_symlink) \
    X(entry_xattr_add_entry) X(entry_xattr_next) X(entry_xattr_reset) X(error_string) X(filter_bytes) \
    X(read_data_block) X(read_data_skip) X(read_free) X(read_header_position) X(read_new) X(read_next_header) \
    X(read_open) X(read_support_format_tar) X(write_close) X(write_data) X(write_free) X(write_header) \
    X(write_new) X(write_open2) X(write_set_bytes_per_block) X(write_set_format_option) X(write_set_format_pax)

#define KIST_ARCHIVE_DECLARE(name) extern decltype(&::archive_##name) name;
KIST_ARCHIVE_FUNCTIONS(KIST_ARCHIVE_DECLARE)
#undef KIST_ARCHIVE_DECLARE

} // namespace la
} // namespace kist
