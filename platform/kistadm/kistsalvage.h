// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Not part of the platform's box interface (kistadm.h): the stand-in's own
// salvage of a damaged box, for kistsm only.
#ifdef __cplusplus
extern "C" {
#endif

// Restores every entry of the locked box `name` whose sealed data still
// authenticates into the new folder `folder` (an absolute path that must
// not exist yet), and calls `lost` once for each entry it could not
// restore. The box itself is not changed. 0 when everything came back,
// BOX_ERR_CORRUPT when something was lost, another BOX_ERR_* on failure.
int kist_salvage_box(const char *name, const char *passphrase, int len, const char *folder,
                     void (*lost)(const char *what, void *data), void *data);

#ifdef __cplusplus
}
#endif
