// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>

namespace Box {

// The 8-bit copy of a passphrase or key that the library is given, wiped
// as soon as the call is over so that no stray copy stays in freed memory.
class SecretBytes
{
public:
    explicit SecretBytes(const QString &secret)
        : m_bytes(secret.toLocal8Bit())
    {
    }
    ~SecretBytes() { wipe(m_bytes); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *data() const { return m_bytes.constData(); }

    static void wipe(QByteArray &bytes)
    {
        // Never shared: a fresh conversion, or output read by the engine.
        if (!bytes.isEmpty())
            ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    }

private:
    QByteArray m_bytes;
};

} // namespace Box
