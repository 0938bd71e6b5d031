// SPDX-License-Identifier: GPL-3.0-or-later
// The exported C interface. Everything else in the library is hidden.
#pragma GCC visibility push(default)
#include "kistadm.h"
#include "kistsalvage.h"
#pragma GCC visibility pop

#include "KistBoxStore.h"
#include "KistCrypto.h"
#include "KistError.h"
#include "KistLog.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>

using namespace kist;

namespace {

// This is an upper bound in characters, not bytes. A larger or negative len is rejected before any
// byte is read.
constexpr int kMaxSecretChars = 1024;

// Bytes of the UTF-8 sequence that `lead` starts; 0 if it starts none.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0xF5 upward would go past
    // U+10FFFF. Those leads return 0, as continuation bytes 0x80 to 0xBF also do.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Secrets come as bytes plus a length in characters. UTF-8 text is taken
// as exactly that many characters, reading each sequence only as far as
// its lead byte and the bytes before it promise, and never past a NUL; a
// buffer that is not UTF-8 of that length is taken as that many bytes.
int takeSecret(const char *text, int len, std::string &out, int emptyError)
{
    out.clear();
    // A bad pointer or length gets ErrInvalidArgument. A zero length gets the caller's own code,
    // so an empty new passphrase reads as a bad passphrase and an empty old one as a wrong
    // passphrase.
    if (!text || len < 0 || len > kMaxSecretChars) {
        log_error("a passphrase or key is missing or has an impossible length");
        return -ErrInvalidArgument;
    }
    if (len == 0)
        return -emptyError;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t end = 0;
    bool utf8 = true;
    // Each round reads one lead byte and at most three continuation bytes. A NUL, a bad lead or a
    // bad continuation ends the scan at once, so nothing past the first failure is read. For "é!"
    // with len 2, the bytes C3 A9 21 give end 2 and then end 3.
    for (int chars = 0; utf8 && chars < len; ++chars) {
        const size_t n = sequenceLength(bytes[end]);
        utf8 = n > 0 && bytes[end] != 0;
        for (size_t i = 1; utf8 && i < n; ++i)
            utf8 = (bytes[end + i] & 0xC0) == 0x80;
        if (utf8)
            end += n;
    }
    // out holds end bytes, which can be more than len, because len counts characters.
    if (utf8) {
        out.assign(text, end);
        return 0;
    }
    // In the fallback the buffer is treated as len single-byte characters. A NUL within those
    // bytes means the buffer is shorter than the length it was given with.
    if (memchr(text, 0, static_cast<size_t>(len))) {
        log_error("a passphrase or key is shorter than its given length");
        return -ErrInvalidArgument;
    }
    out.assign(text, static_cast<size_t>(len));
    return 0;
}

// While a call holds a passphrase, a key or what they open, the process
// must not dump core: the soft limit goes to 0 (the hard one stays, so it
// can be given back) and the process is marked not dumpable.
class NoCoreDump
{
public:
    // The previous core limit and dumpable flag are saved so that the destructor can restore them.
    // If getrlimit fails, the limit is left untouched. A flag of 0, or -1 from a failed prctl, is
    // not restored.
    NoCoreDump()
    {
        m_haveLimit = getrlimit(RLIMIT_CORE, &m_limit) == 0;
        if (m_haveLimit) {
            struct rlimit none = { 0, m_limit.rlim_max };
            setrlimit(RLIMIT_CORE, &none);
        }
        m_dumpable = prctl(PR_GET_DUMPABLE);
        prctl(PR_SET_DUMPABLE, 0);
    }
    ~NoCoreDump()
    {
        if (m_dumpable > 0)
            prctl(PR_SET_DUMPABLE, m_dumpable);
        if (m_haveLimit)
            setrlimit(RLIMIT_CORE, &m_limit);
    }
    NoCoreDump(const NoCoreDump &) = delete;
    NoCoreDump &operator=(const NoCoreDump &) = delete;

private:
    struct rlimit m_limit = {};
    bool m_haveLimit = false;
    int m_dumpable = -1;
};

// The destructor body wipes s before any member is destroyed, so the wipe happens while guard
// still blocks core dumps. The guard then restores the earlier settings.
struct Secret {
    NoCoreDump guard;
    std::string s;
    ~Secret() { KistCrypto::wipe(s); }
};

} // namespace

int box_enabled(void)
{
    // The reason is cleared on every call, so a message left by an earlier refusal does not
    // outlive a later success.
    set_disabled_reason(nullptr);
    const char *off = getenv("KISTADM_DISABLE");
    if (off && strcmp(off, "1") == 0) {
        set_disabled_reason("box support is switched off (KISTADM_DISABLE=1)");
        return 0;
    }
    if (KistCrypto::init() != 0) {
        set_disabled_reason("the cryptographic library lacks SM4, SM3 or X25519");
        return 0;
    }
    KistPaths paths;
    if (!paths.resolve()) {
        set_disabled_reason("the home directory of the user is unknown");
        return 0;
    }
    return 1;
}

int box_init(void)
{
    KistBoxStore store;
    const int rc = store.begin();
    if (rc != 0)
        log_error("box_init: %s", error_text(rc));
    return rc;
}

const char *box_err(int err)
{
    return error_text(err);
}

// Nodes are appended through tail, which points at the last next field, so they keep the order
// store.list gave. If an allocation fails, every node already linked is freed and *head is reset,
// so the caller never receives a partial list.
int box_get_list(int selector, box_info_list **head)
{
    if (!head)
        return -ErrInvalidArgument;
    *head = nullptr;
    if (selector != BOX_LIST_ALL)
        return -ErrSelector;
    KistBoxStore store;
    int rc = store.begin();
    std::vector<KistRecord> records;
    if (rc == 0)
        rc = store.list(records);
    if (rc != 0)
        return rc;
    box_info_list **tail = head;
    for (const KistRecord &r : records) {
        // calloc leaves next NULL, which ends the list at the last node. Nodes are released with
        // free in box_info_list_destroy, so they must come from this allocator.
        auto *node = static_cast<box_info_list *>(calloc(1, sizeof(box_info_list)));
        if (!node) {
            box_info_list_destroy(*head);
            *head = nullptr;
            return -ErrNoMemory;
        }
        store.fillInfo(r, &node->info);
        *tail = node;
        tail = &node->next;
    }
    return 0;
}

int box_info_list_destroy(box_info_list *head)
{
    while (head) {
        box_info_list *next = head->next;
        free(head);
        head = next;
    }
    return 0;
}

int box_get_info(const char *name, box_info *info)
{
    if (!info)
        return -ErrInvalidArgument;
    KistBoxStore store;
    KistRecord r;
    int rc = store.begin();
    if (rc == 0)
        rc = store.info(name, r);
    if (rc == 0)
        store.fillInfo(r, info);
    return rc;
}

int box_create(const char *name)
{
    KistBoxStore store;
    int rc = store.begin();
    return rc ? rc : store.createPlain(name);
}

// Each call that takes a secret has the same shape: begin the store, copy the secret into a Secret
// that blocks core dumps for the rest of the call, then hand it to the store. The first non-zero
// code skips every later step.
int box_crypto_create(const char *name, const char *passphrase, int len)
{
    KistBoxStore store;
    Secret pass;
    int rc = store.begin();
    if (rc == 0)
        rc = takeSecret(passphrase, len, pass.s, ErrBadPassphrase);
    return rc ? rc : store.createEncrypted(name, pass.s);
}

int box_crypto_mount(const char *name, const char *passphrase, int len)
{
    KistBoxStore store;
    Secret pass;
    int rc = store.begin();
    if (rc == 0)
        rc = takeSecret(passphrase, len, pass.s, ErrWrongPassphrase);
    return rc ? rc : store.mount(name, pass.s);
}

int box_crypto_umount(const char *name)
{
    NoCoreDump guard; // the sealing key is read
    KistBoxStore store;
    int rc = store.begin();
    return rc ? rc : store.umount(name);
}

// Only a store result of exactly 1 counts as a match. A 0, or any negated error from begin,
// takeSecret or the check, comes back as false, so a failure looks the same as a wrong passphrase.
bool box_crypto_verify_passphrase(const char *name, const char *passphrase, int len)
{
    KistBoxStore store;
    Secret pass;
    int rc = store.begin();
    if (rc == 0)
        rc = takeSecret(passphrase, len, pass.s, ErrWrongPassphrase);
    if (rc == 0)
        rc = store.verifyPassphrase(name, pass.s);
    return rc == 1;
}

int box_crypto_change_passpharse(const char *name, const char *old_passphrase, int old_len,
                                 const char *new_passphrase, int new_len)
{
    KistBoxStore store;
    Secret oldPass, newPass;
    int rc = store.begin();
    if (rc == 0)
        rc = takeSecret(old_passphrase, old_len, oldPass.s, ErrWrongPassphrase);
    if (rc == 0)
        rc = takeSecret(new_passphrase, new_len, newPass.s, ErrBadPassphrase);
    return rc ? rc : store.changePassphrase(name, oldPass.s, newPass.s);
}

int box_crypto_change_passpharse_by_global_key(const char *name, const char *key, int key_len,
                                               const char *new_passphrase, int new_len)
{
    KistBoxStore store;
    Secret keyText, newPass;
    int rc = store.begin();
    if (rc == 0)
        rc = takeSecret(key, key_len, keyText.s, ErrWrongKey);
    if (rc == 0)
        rc = takeSecret(new_passphrase, new_len, newPass.s, ErrBadPassphrase);
    return rc ? rc : store.changePassphraseByKey(name, keyText.s, newPass.s);
}

int box_change_name(const char *old_name, const char *new_name)
{
    KistBoxStore store;
    int rc = store.begin();
    return rc ? rc : store.rename(old_name, new_name);
}

int box_delete(const char *name)
{
    KistBoxStore store;
    int rc = store.begin();
    return rc ? rc : store.remove(name);
}

// On entry *len is the buffer size. On success key holds the NUL-terminated key and *len its
// length without the NUL.
int box_create_global_key(char *key, int *len)
{
    if (!key || !len)
        return -ErrInvalidArgument;
    KistBoxStore store;
    int rc = store.begin();
    if (rc != 0)
        return rc;
    Secret text;
    // Checked before anything is created: a key the caller cannot receive
    // would be lost for good.
    if (*len < 64) {
        log_error("box_create_global_key: the buffer of %d bytes is too small", *len);
        return -ErrBufferTooSmall;
    }
    if ((rc = store.createGlobalKey(text.s)) != 0)
        return rc;
    memcpy(key, text.s.c_str(), text.s.size() + 1);
    *len = static_cast<int>(text.s.size());
    return 0;
}

// If begin or the check fails, exists stays false, so an error reads the same as having no key.
bool box_global_key_is_exist(void)
{
    KistBoxStore store;
    bool exists = false;
    if (store.begin() == 0)
        store.globalKeyExists(exists);
    return exists;
}

// This gives the same answer as box_global_key_is_exist.
bool box_resetkey_status(void)
{
    return box_global_key_is_exist();
}

bool box_verify_global_key(const char *key, int len)
{
    KistBoxStore store;
    Secret keyText;
    bool ok = false;
    int rc = store.begin();
    if (rc == 0)
        rc = takeSecret(key, len, keyText.s, ErrWrongKey);
    if (rc == 0)
        store.verifyGlobalKey(keyText.s, ok);
    return ok;
}

// Entries in missing are passed to lost even when rc is an error. A run that lost entries but
// otherwise succeeded returns -ErrCorrupt.
int kist_salvage_box(const char *name, const char *passphrase, int len, const char *folder,
                     void (*lost)(const char *what, void *data), void *data)
{
    KistBoxStore store;
    Secret pass;
    int rc = store.begin();
    if (rc == 0 && !folder)
        rc = -ErrInvalidArgument;
    if (rc == 0)
        rc = takeSecret(passphrase, len, pass.s, ErrWrongPassphrase);
    std::vector<std::string> missing;
    if (rc == 0)
        rc = store.salvage(name, pass.s, folder, missing);
    for (const std::string &m : missing) {
        if (lost)
            lost(m.c_str(), data);
    }
    return rc == 0 && !missing.empty() ? -ErrCorrupt : rc;
}
