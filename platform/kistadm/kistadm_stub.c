/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Placeholder until the stand-in library lands: every call fails cleanly. */
#include "kistadm.h"
#include <stddef.h>

/* Every int call here returns -38 and every bool call returns false. box_enabled returns 0, so
   callers can take their no-support path before making any other call. */
int box_enabled(void) { return 0; }
int box_init(void) { return -38; }
/* err is ignored, so every code maps to the same text. */
const char *box_err(int err) { (void)err; return "not implemented"; }
/* *head is still cleared when non-null, so a caller that passes the result to
   box_info_list_destroy frees nothing. */
int box_get_list(int selector, box_info_list **head) { (void)selector; if (head) *head = NULL; return -38; }
/* No list is ever allocated here, so destroying one does nothing and returns 0. */
int box_info_list_destroy(box_info_list *head) { (void)head; return 0; }
int box_get_info(const char *name, box_info *info) { (void)name; (void)info; return -38; }
int box_create(const char *name) { (void)name; return -38; }
int box_crypto_create(const char *n, const char *p, int l) { (void)n; (void)p; (void)l; return -38; }
int box_crypto_mount(const char *n, const char *p, int l) { (void)n; (void)p; (void)l; return -38; }
int box_crypto_umount(const char *n) { (void)n; return -38; }
bool box_crypto_verify_passphrase(const char *n, const char *p, int l) { (void)n; (void)p; (void)l; return false; }
int box_crypto_change_passpharse(const char *n, const char *o, int ol, const char *p, int pl) { (void)n; (void)o; (void)ol; (void)p; (void)pl; return -38; }
int box_crypto_change_passpharse_by_global_key(const char *n, const char *k, int kl, const char *p, int pl) { (void)n; (void)k; (void)kl; (void)p; (void)pl; return -38; }
int box_change_name(const char *o, const char *n) { (void)o; (void)n; return -38; }
int box_delete(const char *n) { (void)n; return -38; }
int box_create_global_key(char *k, int *l) { (void)k; (void)l; return -38; }
/* Both report that no global key exists. */
bool box_global_key_is_exist(void) { return false; }
bool box_resetkey_status(void) { return false; }
bool box_verify_global_key(const char *k, int l) { (void)k; (void)l; return false; }
