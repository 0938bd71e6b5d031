// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistCrypto.h"

#include "KistError.h"
#include "KistLog.h"

#include <gcrypt.h>
#include <cstdlib>
#include <mutex>
#include <string.h>

namespace kist {

namespace {

// Logs the libgcrypt error text with the caller's context and maps every library failure to
// -ErrCrypto.
int cryptoFail(const char *what, gcry_error_t err)
{
    log_error("%s: %s", what, gcry_strerror(err));
    return -ErrCrypto;
}

// Closes the cipher handle when it goes out of scope, so each early return in aeadSeal and
// aeadOpen releases it.
struct CipherHandle {
    gcry_cipher_hd_t hd = nullptr;
    ~CipherHandle()
    {
        if (hd)
            gcry_cipher_close(hd);
    }
};

} // namespace

int KistCrypto::init()
{
    // These are function statics, so the set-up runs once per process and every later call returns
    // the result of that first run.
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        // Another library in the process may have set libgcrypt up already.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            // The version check must be the first libgcrypt call when this code does the
            // initialization.
            if (!gcry_check_version("1.9.0")) {
                log_error("libgcrypt 1.9 or later is needed for SM4, SM3 and X25519");
                result = -ErrCrypto;
                return;
            }
            // Key encryption keys and wraps live in locked memory that is
            // wiped when freed; the bulk cipher of the archives does not.
            gcry_control(GCRYCTL_SUSPEND_SECMEM_WARN);
            // Reserves a 32768-byte secure pool, which the GCRY_CIPHER_SECURE and
            // GCRY_MAC_FLAG_SECURE handles below draw from.
            gcry_control(GCRYCTL_INIT_SECMEM, 32768, 0);
            gcry_control(GCRYCTL_RESUME_SECMEM_WARN);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        // This runs even when another library initialized libgcrypt, so the algorithms are checked
        // no matter who set it up.
        if (gcry_cipher_test_algo(GCRY_CIPHER_SM4) || gcry_md_test_algo(GCRY_MD_SM3)) {
            log_error("this libgcrypt lacks SM4 or SM3");
            result = -ErrCrypto;
        }
    });
    return result;
}

int KistCrypto::random(std::string &out, size_t n)
{
    out.assign(n, '\0');
    gcry_randomize(&out[0], n, GCRY_STRONG_RANDOM);
    return 0;
}

int KistCrypto::pbkdf2(const std::string &secret, const std::string &salt, unsigned iterations,
                       size_t outLen, std::string &out)
{
    // On failure the partial output is wiped so no half key survives.
    out.assign(outLen, '\0');
    const gcry_error_t err = gcry_kdf_derive(secret.data(), secret.size(), GCRY_KDF_PBKDF2, GCRY_MD_SM3,
                                             salt.data(), salt.size(), iterations, outLen, &out[0]);
    if (err) {
        wipe(out);
        return cryptoFail("PBKDF2-SM3 failed", err);
    }
    return 0;
}

namespace {

bool argon2Available()
{
#if GCRYPT_VERSION_NUMBER >= 0x010a00
    // Probes once with the cheapest parameters, in the order deriveFromPassphrase uses: 16 output
    // bytes, 1 pass, 8 KiB and 1 lane. The answer is cached for the process.
    static const bool available = [] {
        const unsigned long param[4] = { 16, 1, 8, 1 };
        gcry_kdf_hd_t hd = nullptr;
        const gcry_error_t err = gcry_kdf_open(&hd, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, param, 4, "x", 1,
                                               "saltsalt", 8, nullptr, 0, nullptr, 0);
        if (hd)
            gcry_kdf_close(hd);
        return !err;
    }();
    return available;
#else
    return false;
#endif
}

} // namespace

KistCrypto::KdfParams KistCrypto::defaultKdf()
{
    const char *fast = getenv("KISTADM_TEST_FAST_KDF");
    const bool cheap = fast && strcmp(fast, "1") == 0;
    KdfParams p;
    if (argon2Available()) {
        p.algo = "argon2id";
        // About half a second a guess on a current desktop core, with the
        // 64 MiB below; older boxes keep the passes their record names.
        p.iterations = cheap ? 1 : 8;
        p.memoryKiB = cheap ? 64 : 64 * 1024;
        p.lanes = 1;
    } else {
        // scrypt leaves iterations at 0, which kdfParamsSane ignores for it; an N of 65536 gives
        // the same 64 MiB as Argon2id.
        p.algo = "scrypt";
        p.memoryKiB = cheap ? 64 : 64 * 1024;
        p.lanes = 1;
    }
    return p;
}

bool KistCrypto::kdfParamsSane(const KdfParams &p)
{
    if (p.algo == "pbkdf2-sm3")
        return p.iterations >= 1000 && p.iterations <= 10000000;
    // Argon2id needs at least 8 KiB per lane: with 8 lanes the floor is 64 KiB, so 8 lanes with 32
    // KiB fail.
    if (p.algo == "argon2id")
        return p.iterations >= 1 && p.iterations <= 10 && p.lanes >= 1 && p.lanes <= 8
            && p.memoryKiB >= 8 * p.lanes && p.memoryKiB >= 64 && p.memoryKiB <= 1024 * 1024;
    // 65536 & 65535 is 0 and passes; 65537 & 65536 is not 0 and fails.
    if (p.algo == "scrypt") // N a power of two
        return p.lanes >= 1 && p.lanes <= 8 && p.memoryKiB >= 64 && p.memoryKiB <= 1024 * 1024
            && (p.memoryKiB & (p.memoryKiB - 1)) == 0;
    return false;
}

int KistCrypto::deriveFromPassphrase(const std::string &pass, const std::string &salt, const KdfParams &p,
                                     std::string &key)
{
    // The check comes before any work, and a refusal is reported as a damaged record rather than a
    // crypto error.
    if (!kdfParamsSane(p)) {
        log_error("refusing passphrase key derivation %s with parameters %u/%u/%u", p.algo.c_str(), p.iterations,
                  p.memoryKiB, p.lanes);
        return -ErrRecord;
    }
    if (p.algo == "pbkdf2-sm3")
        return pbkdf2(pass, salt, p.iterations, kKeySize, key);
    key.assign(kKeySize, '\0');
    gcry_error_t err = 0;
    if (p.algo == "scrypt") {
        // libgcrypt takes scrypt's N in the subalgorithm slot and p in the iterations slot.
        err = gcry_kdf_derive(pass.data(), pass.size(), GCRY_KDF_SCRYPT, static_cast<int>(p.memoryKiB), salt.data(),
                              salt.size(), p.lanes, kKeySize, &key[0]);
    } else {
#if GCRYPT_VERSION_NUMBER >= 0x010a00
        // The order is output length, passes, memory in KiB, lanes. Each step runs only after the
        // previous one succeeded, and the handle is closed on every path.
        const unsigned long param[4] = { kKeySize, p.iterations, p.memoryKiB, p.lanes };
        gcry_kdf_hd_t hd = nullptr;
        err = gcry_kdf_open(&hd, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, param, 4, pass.data(), pass.size(),
                            salt.data(), salt.size(), nullptr, 0, nullptr, 0);
        if (!err)
            err = gcry_kdf_compute(hd, nullptr);
        if (!err)
            err = gcry_kdf_final(hd, kKeySize, &key[0]);
        if (hd)
            gcry_kdf_close(hd);
#else
        // Only argon2id reaches here, as the sanity check admits no other name.
        err = gcry_error(GPG_ERR_DIGEST_ALGO);
#endif
    }
    if (err) {
        wipe(key);
        return cryptoFail("passphrase key derivation failed", err);
    }
    return 0;
}

int KistCrypto::hmacSm3(const std::string &key, const std::string &data, std::string &out)
{
    // Steps run only while all earlier ones succeeded; the handle is closed either way and out is
    // cleared on failure.
    gcry_mac_hd_t hd = nullptr;
    gcry_error_t err = gcry_mac_open(&hd, GCRY_MAC_HMAC_SM3, GCRY_MAC_FLAG_SECURE, nullptr);
    if (!err)
        err = gcry_mac_setkey(hd, key.data(), key.size());
    if (!err)
        err = gcry_mac_write(hd, data.data(), data.size());
    out.assign(32, '\0');
    size_t len = out.size();
    if (!err)
        err = gcry_mac_read(hd, &out[0], &len);
    if (hd)
        gcry_mac_close(hd);
    if (err) {
        out.clear();
        return cryptoFail("HMAC-SM3 failed", err);
    }
    return 0;
}

bool KistCrypto::equal(const std::string &a, const std::string &b)
{
    // Only the length decides early; otherwise every byte is visited and the differences are
    // OR-ed, so the time does not depend on where they are.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

int KistCrypto::sm3(const std::string &data, std::string &out)
{
    out.assign(32, '\0');
    gcry_md_hash_buffer(GCRY_MD_SM3, &out[0], data.data(), data.size());
    return 0;
}

int KistCrypto::aeadSeal(const std::string &key, const std::string &plain, const std::string &aad,
                         std::string &out)
{
    if (key.size() != kKeySize)
        return -ErrCrypto;
    std::string nonce;
    // Each call draws a fresh random nonce and stores it in front of the ciphertext for aeadOpen
    // to read back.
    random(nonce, kNonceSize);
    CipherHandle c;
    gcry_error_t err = gcry_cipher_open(&c.hd, GCRY_CIPHER_SM4, GCRY_CIPHER_MODE_GCM, GCRY_CIPHER_SECURE);
    if (!err)
        err = gcry_cipher_setkey(c.hd, key.data(), key.size());
    if (!err)
        err = gcry_cipher_setiv(c.hd, nonce.data(), nonce.size());
    if (!err)
        err = gcry_cipher_authenticate(c.hd, aad.data(), aad.size());
    out = nonce;
    // 100 bytes of plain text give 12 + 100 + 16 = 128 bytes.
    out.resize(kNonceSize + plain.size() + kTagSize);
    // Marks the following encrypt as the last one; the whole message goes through that single
    // call.
    if (!err)
        err = gcry_cipher_final(c.hd);
    if (!err)
        err = gcry_cipher_encrypt(c.hd, &out[kNonceSize], plain.size(), plain.data(), plain.size());
    if (!err)
        err = gcry_cipher_gettag(c.hd, &out[kNonceSize + plain.size()], kTagSize);
    if (err) {
        out.clear();
        return cryptoFail("SM4-GCM encryption failed", err);
    }
    return 0;
}

int KistCrypto::aeadOpen(const std::string &key, const std::string &blob, const std::string &aad,
                         std::string &plain)
{
    // Anything shorter than nonce plus tag, 28 bytes, is reported as corrupt without touching
    // libgcrypt.
    if (key.size() != kKeySize || blob.size() < kNonceSize + kTagSize)
        return -ErrCorrupt;
    // A 128-byte blob gives 128 - 12 - 16 = 100 bytes of plain text.
    const size_t n = blob.size() - kNonceSize - kTagSize;
    CipherHandle c;
    gcry_error_t err = gcry_cipher_open(&c.hd, GCRY_CIPHER_SM4, GCRY_CIPHER_MODE_GCM, GCRY_CIPHER_SECURE);
    if (!err)
        err = gcry_cipher_setkey(c.hd, key.data(), key.size());
    if (!err)
        err = gcry_cipher_setiv(c.hd, blob.data(), kNonceSize);
    if (!err)
        err = gcry_cipher_authenticate(c.hd, aad.data(), aad.size());
    if (err)
        return cryptoFail("SM4-GCM set-up failed", err);
    plain.assign(n, '\0');
    err = gcry_cipher_final(c.hd);
    if (!err)
        err = gcry_cipher_decrypt(c.hd, &plain[0], n, blob.data() + kNonceSize, n);
    // The tag is checked after decryption; on failure the decrypted bytes are wiped, so
    // unauthenticated plain text never reaches the caller.
    if (!err)
        err = gcry_cipher_checktag(c.hd, blob.data() + kNonceSize + n, kTagSize);
    if (err) {
        wipe(plain);
        // A failed tag is the normal answer to a wrong key; not logged here.
        return gcry_err_code(err) == GPG_ERR_CHECKSUM ? -ErrCorrupt : cryptoFail("SM4-GCM decryption failed", err);
    }
    return 0;
}

int KistCrypto::x25519Public(const std::string &priv, std::string &pub)
{
    if (priv.size() != kScalarSize)
        return -ErrCrypto;
    pub.assign(kScalarSize, '\0');
    // A null point makes libgcrypt multiply priv by the curve's base point, which gives its public
    // key.
    const gcry_error_t err = gcry_ecc_mul_point(GCRY_ECC_CURVE25519, reinterpret_cast<unsigned char *>(&pub[0]),
                                                reinterpret_cast<const unsigned char *>(priv.data()), nullptr);
    return err ? cryptoFail("X25519 failed", err) : 0;
}

int KistCrypto::x25519(const std::string &priv, const std::string &peerPub, std::string &shared)
{
    if (priv.size() != kScalarSize || peerPub.size() != kScalarSize)
        return -ErrCorrupt;
    shared.assign(kScalarSize, '\0');
    const gcry_error_t err = gcry_ecc_mul_point(GCRY_ECC_CURVE25519, reinterpret_cast<unsigned char *>(&shared[0]),
                                                reinterpret_cast<const unsigned char *>(priv.data()),
                                                reinterpret_cast<const unsigned char *>(peerPub.data()));
    if (err)
        return cryptoFail("X25519 failed", err);
    // A low-order peer point gives an all-zero secret anyone could compute.
    unsigned char acc = 0;
    // ORs every byte, so the zero test does not stop at the first non-zero one.
    for (char c : shared)
        acc |= static_cast<unsigned char>(c);
    if (!acc) {
        wipe(shared);
        return -ErrCorrupt;
    }
    return 0;
}

int KistCrypto::deriveKey(const char *label, const std::string &shared, const std::string &ephemeralPub,
                          const std::string &staticPub, std::string &key)
{
    // The label comes first, then a NUL separator, the shared secret and both public keys: 16 + 1
    // + 32 + 32 + 32 = 113 bytes for the label used below. Both sides must pass the keys in this
    // order or they derive different keys.
    std::string material = std::string(label) + '\0' + shared + ephemeralPub + staticPub;
    std::string digest;
    sm3(material, digest);
    wipe(material);
    // The 32-byte SM3 digest is cut to a 16-byte SM4 key; material and digest hold secret bytes
    // and are wiped.
    key = digest.substr(0, kKeySize);
    wipe(digest);
    return 0;
}

int KistCrypto::sealTo(const std::string &pub, const std::string &secret, const std::string &aad,
                       std::string &ephemeralPub, std::string &wrap)
{
    std::string eph, shared, key;
    // Each call makes a new ephemeral scalar; only its public half leaves, in ephemeralPub.
    random(eph, kScalarSize);
    // The steps chain on rc. ephemeralPub may be set even when a later step fails, so callers use
    // the outputs only when rc is 0.
    int rc = x25519Public(eph, ephemeralPub);
    if (rc == 0)
        rc = x25519(eph, pub, shared);
    if (rc == 0)
        rc = deriveKey("kistadm key-wrap", shared, ephemeralPub, pub, key);
    if (rc == 0)
        rc = aeadSeal(key, secret, aad, wrap);
    wipe(eph);
    wipe(shared);
    wipe(key);
    return rc;
}

int KistCrypto::openSealed(const std::string &priv, const std::string &ephemeralPub,
                           const std::string &wrap, const std::string &aad, std::string &secret)
{
    std::string pub, shared, key;
    // Recomputes the recipient's public key so the derivation gets the same static key that sealTo
    // used.
    int rc = x25519Public(priv, pub);
    if (rc == 0)
        rc = x25519(priv, ephemeralPub, shared);
    if (rc == 0)
        rc = deriveKey("kistadm key-wrap", shared, ephemeralPub, pub, key);
    if (rc == 0)
        rc = aeadOpen(key, wrap, aad, secret);
    wipe(shared);
    wipe(key);
    return rc;
}

void KistCrypto::wipe(std::string &s)
{
    // explicit_bzero is not optimized away, as a plain memset before clear could be.
    if (!s.empty())
        explicit_bzero(&s[0], s.size());
    s.clear();
}

} // namespace kist
