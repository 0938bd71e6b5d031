// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kist {

class KistPaths;

// The user's global key. Only the public half of the key pair derived from
// the key text is kept; the text itself is shown once and then lives only in
// the user's key file, so nothing stored here can open a box.
class KistGlobalKey
{
public:
    // 0 = loaded, 1 = no key yet, < 0 = error.
    int load(const KistPaths &paths);
    // Fails with -ErrGlobalKeyExists when there is one already.
    int create(const KistPaths &paths, std::string &keyText);
    // Derives the key pair from a key text; ok is true when it matches.
    int check(const std::string &keyText, std::string &priv, bool &ok) const;

    const std::string &publicKey() const { return m_public; }

    static std::string normalize(const std::string &keyText);

private:
    int derive(const std::string &keyText, std::string &priv, std::string &pub) const;

    std::string m_salt;
    unsigned m_iterations = 0;
    std::string m_public;
};

} // namespace kist
