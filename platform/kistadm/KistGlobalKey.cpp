// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistGlobalKey.h"

#include "KistCrypto.h"
#include "KistError.h"
#include "KistFileIo.h"
#include "KistLog.h"
#include "KistPaths.h"

#include <cctype>
#include <cstring>

namespace kist {

namespace {

// load requires a line equal to this text; other lines are matched by prefix.
const char kMagic[] = "kistadm-globalkey 1";
// No 0/O or 1/I, so a key copied by hand survives.
const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
const unsigned kKeyIterations = 10000; // the key text is random, not a guessable word
const size_t kKeySymbols = 32;         // 160 bits

// Writes two lowercase hex digits per byte, the form unhex reads back.
std::string hex(const std::string &raw)
{
    static const char h[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : raw) {
        s += h[c >> 4];
        s += h[c & 15];
    }
    return s;
}

bool unhex(const std::string &in, std::string &out)
{
    out.clear();
    // Odd length fails; each pair of characters is parsed in base 16.
    if (in.size() % 2)
        return false;
    for (size_t i = 0; i < in.size(); i += 2) {
        char *end = nullptr;
        const std::string byte = in.substr(i, 2);
        const long v = strtol(byte.c_str(), &end, 16);
        if (!end || *end)
            return false;
        out += static_cast<char>(v);
    }
    return true;
}

} // namespace

std::string KistGlobalKey::normalize(const std::string &keyText)
{
    // Accept the key as saved, with or without its dashes, any case and
    // stray white space from the key file.
    std::string s;
    for (unsigned char c : keyText) {
        if (c == '-' || isspace(c))
            continue;
        // "abcd-efgh" normalizes to "ABCDEFGH".
        s += static_cast<char>(toupper(c));
    }
    return s;
}

int KistGlobalKey::load(const KistPaths &paths)
{
    std::string text;
    // readFile's 1 for a missing record passes through, and create relies on it.
    int rc = KistFileIo::readFile(paths.globalKeyFile(), text, 4096);
    if (rc != 0)
        return rc;
    bool magic = false;
    size_t pos = 0;
    // Fields are reset first, so nothing from an earlier load survives.
    m_salt.clear();
    m_public.clear();
    m_iterations = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Unknown lines are ignored, and a repeated field keeps its last value.
        if (line == kMagic) {
            magic = true;
        } else if (line.rfind("salt=", 0) == 0) {
            unhex(line.substr(5), m_salt);
        } else if (line.rfind("public=", 0) == 0) {
            unhex(line.substr(7), m_public);
        } else if (line.rfind("iterations=", 0) == 0) {
            m_iterations = static_cast<unsigned>(strtoul(line.c_str() + 11, nullptr, 10));
        }
    }
    // The public key must be a full X25519 point, and the iterations must lie in 1 to 10000000,
    // the PBKDF2 range of kdfParamsSane.
    if (!magic || m_salt.empty() || m_public.size() != KistCrypto::kScalarSize || m_iterations == 0
        || m_iterations > 10000000) {
        log_error("the global key record %s is damaged", paths.globalKeyFile().c_str());
        return -ErrRecord;
    }
    return 0;
}

int KistGlobalKey::derive(const std::string &keyText, std::string &priv, std::string &pub) const
{
    const std::string norm = normalize(keyText);
    // Text made only of dashes and spaces fails without running the key derivation.
    if (norm.empty())
        return -ErrWrongKey;
    // PBKDF2-SM3, with the stored salt and count, turns the key text into the 32-byte X25519
    // private scalar.
    int rc = KistCrypto::pbkdf2(norm, m_salt, m_iterations, KistCrypto::kScalarSize, priv);
    if (rc == 0)
        rc = KistCrypto::x25519Public(priv, pub);
    return rc;
}

int KistGlobalKey::check(const std::string &keyText, std::string &priv, bool &ok) const
{
    ok = false;
    std::string pub;
    const int rc = derive(keyText, priv, pub);
    // A wrong key is an answer, not an error: ok is false and the result is 0.
    if (rc == -ErrWrongKey)
        return 0;
    if (rc != 0)
        return rc;
    // On a match priv stays filled for the caller; on a mismatch it is wiped.
    ok = pub.size() == m_public.size() && memcmp(pub.data(), m_public.data(), pub.size()) == 0;
    if (!ok)
        KistCrypto::wipe(priv);
    return 0;
}

int KistGlobalKey::create(const KistPaths &paths, std::string &keyText)
{
    int rc = load(paths);
    // 0 means a record exists and 1 means there is none; a damaged or unreadable record is never
    // replaced either.
    if (rc == 0) {
        log_error("refusing to replace the existing global key");
        return -ErrGlobalKeyExists;
    }
    if (rc < 0)
        return rc;
    std::string raw;
    KistCrypto::random(raw, kKeySymbols);
    keyText.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i && i % 4 == 0)
            keyText += '-';
        // 256 is a multiple of 32, so each symbol is equally likely. A dash after every fourth
        // symbol gives 8 groups and 39 characters.
        keyText += kAlphabet[static_cast<unsigned char>(raw[i]) % 32];
    }
    KistCrypto::wipe(raw);
    KistCrypto::random(m_salt, KistCrypto::kSaltSize);
    m_iterations = kKeyIterations;
    std::string priv;
    rc = derive(keyText, priv, m_public);
    KistCrypto::wipe(priv);
    if (rc != 0)
        return rc;
    // The record holds the magic line, the salt, the iterations and the public key. Only the
    // public half is stored, so check can verify a key without keeping it.
    const std::string text = std::string(kMagic) + "\nsalt=" + hex(m_salt) + "\niterations="
        + std::to_string(m_iterations) + "\npublic=" + hex(m_public) + "\n";
    rc = KistFileIo::writeAtomic(paths.dataDir(), "globalkey", text, 0600);
    // If the record was not written, the key text is wiped so the caller cannot hand out a key
    // that nothing can check.
    if (rc != 0)
        KistCrypto::wipe(keyText);
    return rc;
}

} // namespace kist
