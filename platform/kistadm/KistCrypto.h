// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

// The few primitives the stand-in needs, all from libgcrypt: SM4-GCM, SM3,
// PBKDF2 with SM3 and X25519. Byte strings travel in std::string.
class KistCrypto
{
public:
    static constexpr size_t kKeySize = 16;      // SM4
    static constexpr size_t kNonceSize = 12;
    static constexpr size_t kTagSize = 16;
    static constexpr size_t kScalarSize = 32;   // X25519
    static constexpr size_t kSaltSize = 16;
    // About 0.15 s of PBKDF2-SM3 on the reference machine: slow enough to
    // make guessing expensive, quick enough not to annoy.
    static constexpr unsigned kPassphraseIterations = 200000;

    // Must be called before anything else; idempotent.
    static int init();
    static int random(std::string &out, size_t n);
    static int pbkdf2(const std::string &secret, const std::string &salt, unsigned iterations,
                      size_t outLen, std::string &out);
    static int sm3(const std::string &data, std::string &out);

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
