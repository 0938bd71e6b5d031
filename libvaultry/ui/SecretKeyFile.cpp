// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretKeyFile.h"

#include "VaultryLogging.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor and wipes the raw key bytes however read() leaves.
struct OpenKeyFile
{
    // Stays -1 unless open() succeeds, so the destructor closes only a descriptor that read()
    // actually opened, on every return path.
    int fd = -1;
    QByteArray content;
    ~OpenKeyFile()
    {
        if (fd >= 0)
            ::close(fd);
        // The whole buffer is wiped: the read bytes, the spare byte and any bytes past `total`
        // that read() never reached.
        if (!content.isEmpty())
            explicit_bzero(content.data(), size_t(content.size()));
    }
};

} // namespace

// trimmed() drops whitespace at both ends, and the removals then strip line feeds, carriage
// returns and spaces inside; tabs inside the text stay. Example: "ab cd\r\nef\n" trims to "ab
// cd\r\nef" and ends as "abcdef".
QString SecretKeyFile::keyText(const QByteArray &content)
{
    QString key = QString::fromUtf8(content).trimmed();
    key.remove(QLatin1Char('\n'));
    key.remove(QLatin1Char('\r'));
    key.remove(QLatin1Char(' '));
    return key;
}

// stat() on the path sorts out a missing, forbidden or directory path before anything is opened,
// so a directory reports eMissing as the header promises.
SecretKeyFile::EResult SecretKeyFile::read(const QString &path, QString &key)
{
    key.clear();
    const QByteArray native = QFile::encodeName(path);

    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // errno is copied first, since the logging calls that follow may overwrite it.
        const int err = errno;
        qCDebug(lcUi) << "key file" << path << "cannot be found:" << strerror(err);
        return err == EACCES ? eUnreadable : eMissing;
    }
    if (S_ISDIR(st.st_mode)) {
        qCDebug(lcUi) << "key file" << path << "is a directory";
        return eMissing;
    }

    // Non-blocking, so that a FIFO without a writer cannot hang the dialog;
    // the descriptor is checked again below, since the path may change.
    OpenKeyFile file;
    file.fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
        const int err = errno;
        qCWarning(lcUi) << "key file" << path << "cannot be opened:" << strerror(err);
        if (err == EACCES || err == EPERM)
            return eUnreadable;
        return err == ENOENT ? eMissing : eOpenFailed;
    }
    // fstat() on the open descriptor judges the file actually opened, not whatever the path named
    // at stat() time; a FIFO or device gives eNotKey here.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        qCWarning(lcUi) << "key file" << path << "is not a regular file";
        return eNotKey;
    }
    if (st.st_size > MaxBytes) {
        qCWarning(lcUi) << "key file" << path << "is too large for a key:" << qint64(st.st_size) << "bytes";
        return eNotKey;
    }

    // One byte more than allowed tells a file that grew after fstat().
    file.content.resize(int(MaxBytes + 1));
    qint64 total = 0;
    // Reads until the buffer of MaxBytes + 1 bytes is full or read() reports end of file; an
    // interrupted read is retried.
    while (total < file.content.size()) {
        const ssize_t n = ::read(file.fd, file.content.data() + total, size_t(file.content.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            qCWarning(lcUi) << "key file" << path << "cannot be read:" << strerror(errno);
            return eOpenFailed;
        }
        if (n == 0)
            break;
        total += n;
    }
    // Only a file that grew after fstat() gets here: total is then exactly MaxBytes + 1, i.e.
    // 65537.
    if (total > MaxBytes) {
        qCWarning(lcUi) << "key file" << path << "is too large for a key";
        return eNotKey;
    }
    // fromRawData wraps the buffer without copying, so the raw bytes stay only in the buffer the
    // destructor wipes.
    key = keyText(QByteArray::fromRawData(file.content.constData(), int(total)));
    return eRead;
}
