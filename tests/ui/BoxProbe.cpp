// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxProbe.h"

#include <kistadm.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCoreApplication>

namespace {
// The notification file the tests inspect, where breakWatcher() puts a directory instead.
const char kWatcher[] = "/tmp/box-watcher";
const char kNoteName[] = "/note.txt";
// hasNote() compares with this exact content, so a truncated or altered note fails.
const QByteArray kNote = "kept across the change\n";
} // namespace

BoxProbe::EState BoxProbe::state(const QString &name)
{
    box_info info {};
    if (box_get_info(name.toUtf8().constData(), &info) != 0)
        return eMissing;
    // Only the unlock bit is read, so a box without encryption reports eLocked here.
    return (info.flags[0] & BOX_FLAG_UNLOCKED) ? eUnlocked : eLocked;
}

bool BoxProbe::verifies(const QString &name, const QString &password)
{
    const QByteArray pw = password.toUtf8();
    // The library's result counts as true when non-zero, unlike the create and mount calls below,
    // where 0 means success.
    return box_crypto_verify_passphrase(name.toUtf8().constData(), pw.constData(), pw.size());
}

bool BoxProbe::createEncrypted(const QString &name, const QString &password, bool unlocked)
{
    const QByteArray n = name.toUtf8();
    const QByteArray pw = password.toUtf8();
    if (box_crypto_create(n.constData(), pw.constData(), pw.size()) != 0)
        return false;
    // Creation may leave the box either mounted or not, and these steps bring it into the
    // requested state: with unlocked false and a box that comes up unlocked, it is unmounted and
    // must then read eLocked.
    if (!unlocked && state(name) == eUnlocked && box_crypto_umount(n.constData()) != 0)
        return false;
    if (unlocked && state(name) == eLocked && box_crypto_mount(n.constData(), pw.constData(), pw.size()) != 0)
        return false;
    // A box that vanished reads eMissing and so fails this check in either case.
    return state(name) == (unlocked ? eUnlocked : eLocked);
}

QString BoxProbe::path(const QString &name)
{
    box_info info {};
    // An empty string for a box the library does not report.
    if (box_get_info(name.toUtf8().constData(), &info) != 0)
        return QString();
    return QString::fromUtf8(info.path);
}

bool BoxProbe::writeNote(const QString &name)
{
    QFile f(path(name) + QLatin1String(kNoteName));
    // Succeeds only when every byte of the note was written.
    return f.open(QIODevice::WriteOnly) && f.write(kNote) == kNote.size();
}

bool BoxProbe::hasNote(const QString &name)
{
    QFile f(path(name) + QLatin1String(kNoteName));
    return f.open(QIODevice::ReadOnly) && f.readAll() == kNote;
}

QString BoxProbe::globalKey()
{
    // Cached for the process, so the library is asked again only while the result is still empty,
    // for example after a failed call.
    static QString key;
    if (key.isEmpty()) {
        char buf[128] = {};
        // len goes in as the buffer size and comes back as the key's length, which fromUtf8 then
        // uses.
        int len = sizeof buf;
        if (box_create_global_key(buf, &len) == 0)
            key = QString::fromUtf8(buf, len);
    }
    return key;
}

bool BoxProbe::removeWatcher()
{
    // Clears whatever is at the path, a directory tree or a file, and reports success only if
    // nothing remains.
    QDir(QLatin1String(kWatcher)).removeRecursively();
    QFile::remove(QLatin1String(kWatcher));
    return !QFileInfo::exists(QLatin1String(kWatcher));
}

bool BoxProbe::breakWatcher()
{
    // A directory where a file is expected makes any attempt to open that path as a file fail.
    return removeWatcher() && QDir().mkdir(QLatin1String(kWatcher));
}

bool BoxProbe::watcherHoldsOwnPid()
{
    QFile f{QString::fromLatin1(kWatcher)};
    // Compared with the decimal pid and no newline, so any other content fails.
    return f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray::number(QCoreApplication::applicationPid());
}

QString BoxProbe::realKistsm()
{
    return QStringLiteral(SAFEDESK_TEST_KISTSM);
}

bool BoxProbe::writeKistsmWrapper(const QString &path, const QString &failOption)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n");
    // Only the first argument is compared, as a literal inside single quotes, and the wrapper
    // exits with 5 before the real tool runs.
    if (!failOption.isEmpty())
        f.write("if [ \"$1\" = '" + failOption.toUtf8() + "' ]; then exit 5; fi\n");
    // exec replaces the shell, so the caller sees the real tool's exit status.
    f.write("exec '" + QFile::encodeName(realKistsm()) + "' \"$@\"\n");
    // Only the owner may read, write and run the wrapper.
    return f.commit()
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
