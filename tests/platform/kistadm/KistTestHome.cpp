// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistTestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <fcntl.h>
#include <gcrypt.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Locked boxes are read-only folders; QTemporaryDir could not remove them.
void makeWritable(const QString &dir)
{
    // The root is opened first so its entries can be listed; each directory found below is then
    // set to 0700 so QTemporaryDir can delete everything inside it.
    chmod(QFile::encodeName(dir).constData(), 0700);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st;
        // lstat does not follow symlinks, so a link that points at a directory is neither counted
        // as a directory nor chmodded.
        if (lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            chmod(QFile::encodeName(p).constData(), 0700);
    }
}

} // namespace

// The directory is created from the template inside the system temp path, and the old HOME and
// XDG_DATA_HOME values are saved before the constructor body overwrites them.
KistTestHome::KistTestHome()
    : m_dir(QDir::tempPath() + "/kisthome-XXXXXX")
    , m_oldHome(qgetenv("HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
{
    // HOME points into the throwaway directory and XDG_DATA_HOME is unset, so every path built
    // from HOME, dataDir() included, lands inside it.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("XDG_DATA_HOME");
}

KistTestHome::~KistTestHome()
{
    // Permissions are opened before m_dir's destructor runs after this body, because locked boxes
    // and the 0500 and 0000 folders from populate() would block the removal.
    makeWritable(m_dir.path());
    qputenv("HOME", m_oldHome);
    // An empty saved value is treated as unset, so an XDG_DATA_HOME that was set to the empty
    // string comes back unset.
    if (m_oldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_oldData);
}

namespace {

// Returns nonce, ciphertext and tag joined together: 12 + plain.size() + 16 bytes, so a 32-byte
// key becomes 60 bytes. Any libgcrypt error yields an empty array, which the caller checks.
QByteArray sm4GcmSeal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad)
{
    QByteArray nonce(12, 0), out;
    // A fresh random nonce is drawn for every call, so sealing the same key twice gives different
    // output.
    gcry_randomize(nonce.data(), size_t(nonce.size()), GCRY_STRONG_RANDOM);
    QByteArray cipher(plain.size(), 0), tag(16, 0);
    gcry_cipher_hd_t hd = nullptr;
    gcry_error_t err = gcry_cipher_open(&hd, GCRY_CIPHER_SM4, GCRY_CIPHER_MODE_GCM, 0);
    if (!err)
        err = gcry_cipher_setkey(hd, key.constData(), size_t(key.size()));
    if (!err)
        err = gcry_cipher_setiv(hd, nonce.constData(), size_t(nonce.size()));
    if (!err)
        err = gcry_cipher_authenticate(hd, aad.constData(), size_t(aad.size()));
    if (!err)
        err = gcry_cipher_final(hd);
    if (!err)
        err = gcry_cipher_encrypt(hd, cipher.data(), size_t(cipher.size()), plain.constData(), size_t(plain.size()));
    if (!err)
        err = gcry_cipher_gettag(hd, tag.data(), size_t(tag.size()));
    gcry_cipher_close(hd);
    return err ? QByteArray() : nonce + cipher + tag;
}

} // namespace

bool KistTestHome::writeFirstFormatBox(const QString &name, const QByteArray &passphrase,
                                       const QByteArray &boxPublicHex) const
{
    // gcry_check_version(nullptr) initialises libgcrypt before any other call; a test binary may
    // reach this before anything else has used it.
    gcry_check_version(nullptr);
    // The id is 8 random bytes, 16 hex digits once encoded. dataKey is a 32-byte Curve25519
    // scalar, and kek is 16 bytes, the SM4 key size.
    QByteArray id(8, 0), dataKey(32, 0), pub(32, 0), salt(16, 0), kek(16, 0);
    gcry_randomize(id.data(), size_t(id.size()), GCRY_STRONG_RANDOM);
    gcry_randomize(dataKey.data(), size_t(dataKey.size()), GCRY_STRONG_RANDOM);
    gcry_randomize(salt.data(), size_t(salt.size()), GCRY_STRONG_RANDOM);
    const QByteArray idHex = id.toHex();
    // The public key is dataKey times the curve's base point (null point argument), and kek comes
    // from PBKDF2-SM3 with 200000 iterations. If either call fails, false is returned before
    // anything is written.
    if (gcry_ecc_mul_point(GCRY_ECC_CURVE25519, reinterpret_cast<unsigned char *>(pub.data()),
                           reinterpret_cast<const unsigned char *>(dataKey.constData()), nullptr)
        || gcry_kdf_derive(passphrase.constData(), size_t(passphrase.size()), GCRY_KDF_PBKDF2, GCRY_MD_SM3,
                           salt.constData(), size_t(salt.size()), 200000, size_t(kek.size()), kek.data()))
        return false;
    // The associated data binds the wrap to this box's id, so the wrap only opens when it is
    // checked against this same id.
    const QByteArray wrap = sm4GcmSeal(kek, dataKey, "kistadm passphrase " + idHex);
    if (wrap.isEmpty())
        return false;
    // The record is written as key=value lines. boxPublicHex, when it is not empty, replaces the
    // key derived from dataKey; that builds a box whose data seals to another box's key.
    const QByteArray record = "kistadm-box 1\nid=" + idHex + "\nname=" + name.toUtf8()
        + "\nencrypted=1\nstate=unlocked\nbox-public=" + (boxPublicHex.isEmpty() ? pub.toHex() : boxPublicHex)
        + "\nkdf=pbkdf2-sm3\nkdf-iterations=200000"
        + "\nkdf-salt=" + salt.toHex() + "\npass-wrap=" + wrap.toHex() + "\n";
    // ~/.box, the data dir, its boxes and sealed subfolders and the box folder are each created
    // and set to 0700; any failure returns false before the record is written.
    for (const QString &d : { home() + "/.box", dataDir(), dataDir() + "/boxes", dataDir() + "/sealed", boxDir(name) }) {
        if (!QDir().mkpath(d) || chmod(QFile::encodeName(d).constData(), 0700) != 0)
            return false;
    }
    // Only this one record file, named by the hex id, is written under boxes/.
    return writeFile(dataDir() + "/boxes/" + QString::fromLatin1(idHex), record);
}

QStringList KistTestHome::sealedFiles() const
{
    // Hidden and System are included, so files whose names start with a dot, and special files,
    // show up too; the list holds bare names, not paths.
    return QDir(dataDir() + "/sealed").entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList KistTestHome::recordFiles() const
{
    return QDir(dataDir() + "/boxes").entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// lstat reports on a symlink itself. The result keeps setuid, setgid and sticky bits as well as
// the permissions, e.g. 0500, or -1 when the path does not exist.
int KistTestHome::mode(const QString &path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 07777;
}

// The file is truncated first; true only if every byte was written. Empty data gives true and an
// empty file.
bool KistTestHome::writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

// Keys are paths relative to dir: with dir "/h/.box/b" the entry "/h/.box/b/docs/x" gives
// "docs/x", because mid(dir.size() + 1) drops the folder and its slash.
QMap<QString, QString> KistTestHome::manifest(const QString &dir)
{
    QMap<QString, QString> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QByteArray native = QFile::encodeName(p);
        struct stat st;
        if (lstat(native.constData(), &st) != 0) {
            // An entry that cannot be stat'ed still gets a line, so it is not silently dropped
            // from a comparison.
            out.insert(p.mid(dir.size() + 1), "unreadable");
            continue;
        }
        // The mode is printed in octal with its file-type bits, so a regular 0644 file gives
        // "100644"; mtime keeps its nanoseconds.
        QString line = QString("mode=%1 mtime=%2.%3").arg(st.st_mode, 0, 8).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) {
            QCryptographicHash h(QCryptographicHash::Sha256);
            // The owner's unreadable files count too.
            const bool relax = (st.st_mode & 0400) == 0;
            if (relax)
                chmod(native.constData(), (st.st_mode & 07777) | 0400);
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                h.addData(&f);
            if (relax)
                chmod(native.constData(), st.st_mode & 07777);
            // links is the hard-link count, so a hard link that came back as a separate copy
            // changes the line.
            line += QString(" size=%1 sha256=%2 links=%3").arg(st.st_size).arg(QString(h.result().toHex())).arg(st.st_nlink);
        } else if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            const ssize_t n = readlink(native.constData(), buf, sizeof buf);
            // readlink does not add a NUL, so exactly n bytes are taken; when it fails (n < 0) the
            // target is empty.
            line += " target=" + QString::fromLocal8Bit(buf, n > 0 ? int(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            line = QString("mode=%1").arg(st.st_mode, 0, 8); // its mtime moves as we look
        }
        out.insert(p.mid(dir.size() + 1), line);
    }
    return out;
}

// Failures go through QVERIFY, which only returns from this function, so callers check
// QTest::currentTestFailed() afterwards.
void KistTestHome::populate(const QString &dir, qint64 bigBytes)
{
    QDir d(dir);
    QVERIFY(d.mkpath("docs/deep/deeper"));
    QVERIFY(writeFile(dir + "/a.txt", "first file\n"));
    QVERIFY(writeFile(dir + "/empty", QByteArray()));
    QVERIFY(writeFile(dir + "/docs/report.txt", QByteArray("report ").repeated(1000)));
    QVERIFY(writeFile(dir + "/docs/deep/deeper/note", "deep"));
    QVERIFY(writeFile(dir + QString::fromUtf8("/docs/保险箱 ünïcode.txt"), "unicode name"));
    QVERIFY(writeFile(dir + "/docs/" + QString(200, 'n'), "long name"));
    // Not UTF-8 at all: a Latin-1 name from an old archive.
    const int raw = ::open(QFile::encodeName(dir + "/docs/").append("latin1-\xe9.txt").constData(),
                           O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(raw >= 0);
    QCOMPARE(::write(raw, "latin1", 6), ssize_t(6));
    ::close(raw);
    QVERIFY(writeFile(dir + "/secret-600", "owner only"));
    chmod(QFile::encodeName(dir + "/secret-600").constData(), 0600);
    QVERIFY(writeFile(dir + "/noaccess", "owner cannot even read"));
    chmod(QFile::encodeName(dir + "/noaccess").constData(), 0000);
    QVERIFY(writeFile(dir + "/script.sh", "#!/bin/sh\necho hi\n"));
    chmod(QFile::encodeName(dir + "/script.sh").constData(), 0755);
    QVERIFY(QFile::link("a.txt", dir + "/link-to-a"));
    QVERIFY(QFile::link("/nonexistent/target", dir + "/dangling"));
    // docs/hardlink-to-a shares its inode with a.txt, so both entries show links=2 in the
    // manifest.
    QVERIFY(::link(QFile::encodeName(dir + "/a.txt").constData(), QFile::encodeName(dir + "/docs/hardlink-to-a").constData()) == 0);
    QVERIFY(mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0640) == 0);
    // The size is capped at 64 MiB. A fixed seed gives pseudo-random content that compresses
    // badly, filled in 4-byte words: size / 4 of them.
    QByteArray big(int(qMin<qint64>(bigBytes, 64 << 20)), Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    QVERIFY(writeFile(dir + "/big.bin", big));
    // A read-only folder with content, and a precise timestamp.
    QVERIFY(writeFile(dir + "/docs/deep/frozen.txt", "frozen"));
    // The first timespec is the access time and the second the modification time, both with
    // nanoseconds, so a lost fraction of a second shows in the manifest.
    const struct timespec t[2] = { { 1000000000, 123456789 }, { 1200000000, 987654321 } };
    QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(dir + "/docs/deep/frozen.txt").constData(), t, 0) == 0);
    // docs/deep is made read-only only after frozen.txt has been written inside, because a 0500
    // folder refuses new entries.
    chmod(QFile::encodeName(dir + "/docs/deep").constData(), 0500);
    QVERIFY(d.mkdir("closed"));
    QVERIFY(writeFile(dir + "/closed/inside.txt", "behind a closed door"));
    // closed is set to 0 after its file has been written; from then on not even its owner can list
    // it or enter it.
    chmod(QFile::encodeName(dir + "/closed").constData(), 0);
}
