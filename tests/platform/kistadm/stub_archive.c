// SPDX-License-Identifier: GPL-3.0-or-later
// Stands where libarchive.so.13 is looked for, without any of its functions.
int kist_stub_archive_marker;
