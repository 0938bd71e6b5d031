// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kist {

// Error numbers of the stand-in. Functions return them negated; box_err()
// describes them (KistError.cpp holds the one table of texts).
enum Error : int {
    Ok = 0,
    ErrInvalidArgument = 1,
    ErrInvalidName = 2,
    ErrNotFound = 3,
    ErrExists = 4,
    ErrPathInUse = 5,
    ErrNotEncrypted = 6,
    ErrWrongPassphrase = 7,
    ErrBadPassphrase = 8,
    ErrIsLocked = 9,
    ErrIsUnlocked = 10,
    ErrNoGlobalKey = 11,
    ErrGlobalKeyExists = 12,
    ErrWrongKey = 13,
    ErrNoKeyWrap = 14,
    ErrBusy = 15,
    ErrIo = 16,
    ErrCorrupt = 17,
    ErrRecord = 18,
    ErrCrypto = 19,
    ErrNoHome = 20,
    ErrDisabled = 21,
    ErrBufferTooSmall = 22,
    ErrNoSpace = 23,
    ErrPermission = 24,
    ErrSelector = 25,
    ErrNoMemory = 26,
    ErrUnsupportedFile = 27,
    ErrRoot = 233,
};

const char *error_text(int err);
// Maps an errno value of a failed file operation to one of ours.
Error error_from_errno(int errnum);
// Remembers why box_enabled() said no, for box_err(0).
void set_disabled_reason(const char *reason);

} // namespace kist
