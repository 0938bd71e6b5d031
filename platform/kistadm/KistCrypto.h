// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// The few primitives the stand-in needs, all from libgcrypt: SM4-GCM, SM3,
// PBKDF2 with SM3, Argon2id (or scrypt) and X25519. Byte strings travel in std::string.
class KistCrypto
{
public:
    static constexpr size_t kKeySize = 16;      // SM4
    static constexpr size_t kNonceSize = 12;
    static constexpr size_t kTagSize = 16;
    static constexpr size_t kScalarSize = 32;   // X25519
    static constexpr size_t kSaltSize = 16;

    // Must be called before anything else; idempotent.
    static int init();
    static int random(std::string &out, size_t n);
    static int pbkdf2(const std::string &secret, const std::string &salt, unsigned iterations,
                      size_t outLen, std::string &out);

    // How a passphrase becomes a key. New wraps use Argon2id (scrypt with
    // a libgcrypt that lacks it) at about 0.5 s and 64 MiB; wraps made
    // with PBKDF2-SM3 stay readable until the next passphrase change.
    struct KdfParams {
        std::string algo;        // "argon2id", "scrypt" or "pbkdf2-sm3"
        unsigned iterations = 0; // passes (Argon2id) or rounds (PBKDF2)
        unsigned memoryKiB = 0;  // Argon2id memory; scrypt N (r = 8 makes N KiB)
        unsigned lanes = 0;      // Argon2id lanes; scrypt p
    };
    // The parameters for a new wrap. The test-only switch
    // KISTADM_TEST_FAST_KDF=1 makes them as cheap as the bounds allow.
    static KdfParams defaultKdf();
    // Parameters read from a record are refused outside these bounds, so
    // a forged record cannot make an unlock run for minutes.
    static bool kdfParamsSane(const KdfParams &p);
    static int deriveFromPassphrase(const std::string &pass, const std::string &salt, const KdfParams &p,
                                    std::string &key);
    static int sm3(const std::string &data, std::string &out);
    static int hmacSm3(const std::string &key, const std::string &data, std::string &out);
    // Compares without leaking where the first difference is.
    static bool equal(const std::string &a, const std::string &b);

    // nonce | ciphertext | tag. open() gives -ErrCorrupt on a failed tag.
    static int aeadSeal(const std::string &key, const std::string &plain, const std::string &aad,
                        std::string &out);
    static int aeadOpen(const std::string &key, const std::string &blob, const std::string &aad,
                        std::string &plain);

    static int x25519Public(const std::string &priv, std::string &pub);
    static int x25519(const std::string &priv, const std::string &peerPub, std::string &shared);

    // Encrypts `secret` so that only the holder of the private half of
    // `pub` can read it (ephemeral X25519, SM3 key derivation, SM4-GCM).
    static int sealTo(const std::string &pub, const std::string &secret, const std::string &aad,
                      std::string &ephemeralPub, std::string &wrap);
    static int openSealed(const std::string &priv, const std::string &ephemeralPub,
                          const std::string &wrap, const std::string &aad, std::string &secret);
    // Key of one sealed archive, shared between an ephemeral and a box key.
    static int deriveKey(const char *label, const std::string &shared, const std::string &ephemeralPub,
                         const std::string &staticPub, std::string &key);

    static void wipe(std::string &s);
};

} // namespace kist
