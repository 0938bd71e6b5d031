// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistError.h"

#include <cerrno>
#include <cstdlib>

namespace kist {

namespace {

// Pairs an error number with its fixed message; the table below is searched in order.
struct ErrorText {
    int number;
    const char *text;
};

// The one table of messages; box_err() and kistsm's exit statuses use it.
const ErrorText kTexts[] = {
    { Ok, "success" },
    { ErrInvalidArgument, "invalid argument (missing value or wrong length)" },
    { ErrInvalidName, "invalid box name: it must be valid UTF-8, 1 to 255 bytes, without \"/\", control characters or a leading dot" },
    { ErrNotFound, "no box of that name" },
    { ErrExists, "a box of that name already exists" },
    { ErrPathInUse, "a file or directory of that name is already in the way under ~/.box" },
    { ErrNotEncrypted, "the box is not encrypted" },
    { ErrWrongPassphrase, "wrong passphrase" },
    { ErrBadPassphrase, "the passphrase is empty or not valid" },
    { ErrNoGlobalKey, "no global key exists for this user" },
    { ErrGlobalKeyExists, "a global key already exists for this user" },
    { ErrWrongKey, "wrong global key" },
    { ErrNoKeyWrap, "this box cannot be reset with the global key: unlock it once with its passphrase first" },
    { ErrBusy, "another box operation of this user is still running; try again later" },
    { ErrIo, "file system error (see the log for the cause)" },
    { ErrCorrupt, "the sealed box data is damaged or has been tampered with; nothing was changed" },
    { ErrRecord, "the box record is damaged or unreadable" },
    { ErrCrypto, "the cryptographic library failed" },
    { ErrNoHome, "the home directory of the user is unknown" },
    { ErrDisabled, "box support is switched off" },
    { ErrBufferTooSmall, "the buffer is too small" },
    { ErrNoSpace, "not enough disk space" },
    { ErrPermission, "permission denied" },
    { ErrSelector, "unknown list selector" },
    { ErrNoMemory, "out of memory" },
    { ErrUnsupportedFile, "the box holds a file that cannot be sealed (see the log)" },
    { ErrChanged, "files in the box were changed while it was being locked; it stays unlocked with everything in place: close the programs using it and try again" },
    { ErrSymlink, "the box folder has been replaced by a symbolic link; nothing was changed" },
    { ErrTampered, "the box record was changed by someone else and is not trusted; nothing was changed" },
    { ErrNoSealKey, "the box cannot be locked because its sealing key is missing: unlock it again with its passphrase, then lock it" },
    { ErrRoot, "boxes are not supported for the root user" },
};

// The reason is kept per thread, so setting it in one thread does not change box_err(0) in
// another. Only the pointer is stored, so the text must outlive its use.
thread_local const char *t_disabledReason = nullptr;

} // namespace

const char *error_text(int err)
{
    // Callers pass the number, its negation or a tool's exit status alike.
    const int n = err < 0 ? -err : err;
    // For zero with a reason set, the text says why box support is off instead of saying success.
    if (n == 0 && t_disabledReason)
        return t_disabledReason;
    // A linear search over the table: the first entry with the number wins, and a number with no
    // entry gets the generic text.
    for (const ErrorText &e : kTexts) {
        if (e.number == n)
            return e.text;
    }
    return "unknown box administration error";
}

Error error_from_errno(int errnum)
{
    // Disk full and quota exhaustion both report no space; a read-only file system counts as a
    // permission failure.
    switch (errnum) {
    case ENOSPC:
    case EDQUOT:
        return ErrNoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrPermission;
    case ENOMEM:
        return ErrNoMemory;
    // EWOULDBLOCK maps to ErrBusy, whose text asks the user to try again later.
    case EWOULDBLOCK:
        return ErrBusy;
    // Every other errno becomes the generic file system error, whose text points to the log.
    default:
        return ErrIo;
    }
}

void set_disabled_reason(const char *reason)
{
    // Setting null makes box_err(0) say success again.
    t_disabledReason = reason;
}

} // namespace kist
