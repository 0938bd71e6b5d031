// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh home for one test case: HOME and XDG_DATA_HOME point into a
// throwaway directory, so every case starts without boxes, records or key.
class KistTestHome
{
public:
    KistTestHome();
    ~KistTestHome();

    bool isValid() const { return m_dir.isValid(); }
    QString home() const { return m_dir.path(); }
    QString boxDir(const QString &name) const { return home() + "/.box/" + name; }
    QString dataDir() const { return home() + "/.local/share/kistadm"; }
    // Files in the sealed-data directory, temporary ones included.
    QStringList sealedFiles() const;
    QStringList recordFiles() const;

    // One line per entry below `dir`: type, mode, size, content hash, mtime
    // (ns) and link target, keyed by relative path.
    static QMap<QString, QString> manifest(const QString &dir);
    // Fills `dir` with a varied tree; returns nothing, fails the test on error.
    static void populate(const QString &dir, qint64 bigBytes);
    static int mode(const QString &path);
    // Makes an unlocked encrypted box the way the first record format
    // stored it (PBKDF2-SM3 wrap, no version line), with an empty folder.
    // `boxPublicHex`, when given, replaces the box's own public key: a box
    // whose lock seals to someone else's key.
    bool writeFirstFormatBox(const QString &name, const QByteArray &passphrase,
                             const QByteArray &boxPublicHex = QByteArray()) const;
    static bool writeFile(const QString &path, const QByteArray &data);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldData;
};
