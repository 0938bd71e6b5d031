// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kistadm.h"

namespace kist {

// Error numbers of the stand-in. Functions return them negated; box_err()
// describes them (KistError.cpp holds the one table of texts).
enum Error : int {
    Ok = 0,
    ErrInvalidArgument = -BOX_ERR_INVALID_ARGUMENT,
    ErrInvalidName = -BOX_ERR_INVALID_NAME,
    ErrNotFound = -BOX_ERR_NOT_FOUND,
    ErrExists = -BOX_ERR_EXISTS,
    ErrPathInUse = -BOX_ERR_PATH_IN_USE,
    ErrNotEncrypted = -BOX_ERR_NOT_ENCRYPTED,
    ErrWrongPassphrase = -BOX_ERR_WRONG_PASSPHRASE,
    ErrBadPassphrase = -BOX_ERR_BAD_PASSPHRASE,
    ErrNoGlobalKey = -BOX_ERR_NO_GLOBAL_KEY,
    ErrGlobalKeyExists = -BOX_ERR_GLOBAL_KEY_EXISTS,
    ErrWrongKey = -BOX_ERR_WRONG_KEY,
    ErrNoKeyWrap = -BOX_ERR_NO_KEY_WRAP,
    ErrBusy = -BOX_ERR_BUSY,
    ErrIo = -BOX_ERR_IO,
    ErrCorrupt = -BOX_ERR_CORRUPT,
    ErrRecord = -BOX_ERR_RECORD,
    ErrCrypto = -BOX_ERR_CRYPTO,
    ErrNoHome = -BOX_ERR_NO_HOME,
    ErrDisabled = -BOX_ERR_DISABLED,
    ErrBufferTooSmall = -BOX_ERR_BUFFER_TOO_SMALL,
    ErrNoSpace = -BOX_ERR_NO_SPACE,
    ErrPermission = -BOX_ERR_PERMISSION,
    ErrSelector = -BOX_ERR_SELECTOR,
    ErrNoMemory = -BOX_ERR_NO_MEMORY,
    ErrUnsupportedFile = -BOX_ERR_UNSUPPORTED_FILE,
    ErrChanged = -BOX_ERR_CHANGED,
    ErrSymlink = -BOX_ERR_SYMLINK,
    ErrTampered = -BOX_ERR_TAMPERED,
    ErrNoSealKey = -BOX_ERR_NO_SEAL_KEY,
    ErrRoot = -BOX_ERR_ROOT,
};

const char *error_text(int err);
// Maps an errno value of a failed file operation to one of ours.
Error error_from_errno(int errnum);
// Remembers why box_enabled() said no, for box_err(0).
void set_disabled_reason(const char *reason);

} // namespace kist
