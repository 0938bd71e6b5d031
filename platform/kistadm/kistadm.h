/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * libkistadm: the box administration library.
 *
 * Every change to a box goes through here (or through /usr/bin/kistsm, which
 * shares its logic). Names are UTF-8 C strings; passphrases and keys are bytes
 * in the local 8-bit encoding followed by their length in characters.
 * Functions returning int give 0 on success and a negative error number on
 * failure; box_err() describes the negated number.
 *
 * Environment: KISTADM_DISABLE=1 makes box_enabled() return 0 and every
 * other call fail, so that a program's "no box support" path can be tested
 * on a machine that has it. Never set it in production.
 * Test-only: KISTADM_TEST_KILL_AT=N makes the process kill itself with
 * SIGKILL right after the N-th step it has made durable;
 * KISTADM_TEST_FAST_KDF=1 makes new passphrase wraps use the cheapest
 * key derivation parameters accepted instead of about 0.5 s and 64 MiB.
 */
#ifndef KISTADM_H
#define KISTADM_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BOX_NAME_SIZE 256
#define BOX_PATH_SIZE 256
#define BOX_OWNER_SIZE 64
#define BOX_FLAGS_SIZE 8

/* Bits of box_info.flags[0]. The other bits are the manager's own. */
#define BOX_FLAG_ENCRYPTED 0x02
#define BOX_FLAG_UNLOCKED 0x40

/* Results of the stand-in, as returned (negated error numbers). box_err()
 * takes either sign; its texts are the table in KistError.cpp. kistsm exits
 * with the positive number. */
#define BOX_ERR_INVALID_ARGUMENT (-1)  /* NULL pointer, wrong length, bad option */
#define BOX_ERR_INVALID_NAME (-2)      /* not UTF-8, empty, >= 256 bytes, "/", "..", "|", leading dot */
#define BOX_ERR_NOT_FOUND (-3)
#define BOX_ERR_EXISTS (-4)            /* a box of that name exists */
#define BOX_ERR_PATH_IN_USE (-5)       /* something else sits at ~/.box/<name> */
#define BOX_ERR_NOT_ENCRYPTED (-6)
#define BOX_ERR_WRONG_PASSPHRASE (-7)
#define BOX_ERR_BAD_PASSPHRASE (-8)    /* empty new passphrase */
/* -9 and -10 are not used: locking a locked box or unlocking an unlocked
 * one (with its passphrase) succeeds and changes nothing. */
#define BOX_ERR_NO_GLOBAL_KEY (-11)
#define BOX_ERR_GLOBAL_KEY_EXISTS (-12)
#define BOX_ERR_WRONG_KEY (-13)
#define BOX_ERR_NO_KEY_WRAP (-14)      /* box made before the key; unlock it once */
#define BOX_ERR_BUSY (-15)             /* another change held the user's lock too long */
#define BOX_ERR_IO (-16)
#define BOX_ERR_CORRUPT (-17)          /* sealed data failed verification */
#define BOX_ERR_RECORD (-18)
#define BOX_ERR_CRYPTO (-19)
#define BOX_ERR_NO_HOME (-20)
#define BOX_ERR_DISABLED (-21)         /* KISTADM_DISABLE=1 */
#define BOX_ERR_BUFFER_TOO_SMALL (-22)
#define BOX_ERR_NO_SPACE (-23)
#define BOX_ERR_PERMISSION (-24)
#define BOX_ERR_SELECTOR (-25)
#define BOX_ERR_NO_MEMORY (-26)
#define BOX_ERR_UNSUPPORTED_FILE (-27) /* a socket or device node in the box */
#define BOX_ERR_CHANGED (-28)          /* files changed while locking; the box stays unlocked */
#define BOX_ERR_SYMLINK (-29)          /* the box folder is a symbolic link */
#define BOX_ERR_TAMPERED (-30)         /* the record failed authentication */
#define BOX_ERR_NO_SEAL_KEY (-31)      /* an unlocked box lost its sealing key; unlock it again */
/* box_init() result for a caller whose effective uid is 0. */
#define BOX_ERR_ROOT (-233)

/* Selector of box_get_list(): every box of the calling user. */
#define BOX_LIST_ALL 255

typedef struct box_info {
    char name[BOX_NAME_SIZE];     /* NUL-terminated UTF-8 */
    char path[BOX_PATH_SIZE];     /* NUL-terminated UTF-8 */
    char owner[BOX_OWNER_SIZE];   /* login name of the owner */
    unsigned char flags[BOX_FLAGS_SIZE]; /* flags[0] holds the BOX_FLAG_* bits */
} box_info;

typedef struct box_info_list {
    box_info info;
    struct box_info_list *next;   /* NULL ends the list */
} box_info_list;

int box_enabled(void);
int box_init(void);
const char *box_err(int err);

int box_get_list(int selector, box_info_list **head);
int box_info_list_destroy(box_info_list *head);
int box_get_info(const char *name, box_info *info);

int box_create(const char *name);
int box_crypto_create(const char *name, const char *passphrase, int len);
int box_crypto_mount(const char *name, const char *passphrase, int len);
int box_crypto_umount(const char *name);
bool box_crypto_verify_passphrase(const char *name, const char *passphrase, int len);
int box_crypto_change_passpharse(const char *name,
                                 const char *old_passphrase, int old_len,
                                 const char *new_passphrase, int new_len);
int box_crypto_change_passpharse_by_global_key(const char *name,
                                               const char *key, int key_len,
                                               const char *new_passphrase, int new_len);
int box_change_name(const char *old_name, const char *new_name);
int box_delete(const char *name);

int box_create_global_key(char *key, int *len);
bool box_global_key_is_exist(void);
bool box_resetkey_status(void);
bool box_verify_global_key(const char *key, int len);

#ifdef __cplusplus
}
#endif

#endif /* KISTADM_H */
