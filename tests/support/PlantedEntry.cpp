// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlantedEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Known content written into the victim, which victimUntouched() compares byte for byte.
const QByteArray Precious("precious");

} // namespace

void PlantedEntry::addRows()
{
    QTest::addColumn<PlantedEntry::Kind>("kind");
    // A test that calls addRows() in its _data function runs once per kind, and each row's name
    // labels that run in the output.
    QTest::newRow("symlink to a victim file") << SymlinkToVictim;
    QTest::newRow("dangling symlink") << DanglingSymlink;
    QTest::newRow("fifo") << Fifo;
    QTest::newRow("directory") << Directory;
    QTest::newRow("hard link to a victim file") << HardLinkToVictim;
}

bool PlantedEntry::plant(Kind kind, const QString &path, const QString &victim)
{
    const QByteArray p = QFile::encodeName(path);
    const QByteArray v = QFile::encodeName(victim);
    // Only the kinds that point at the victim create it first, since a hard link needs an existing
    // target and a symlink to it must resolve.
    if (kind == SymlinkToVictim || kind == HardLinkToVictim) {
        QFile f(victim);
        // Truncate so that a longer victim left from an earlier row leaves no bytes behind.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Precious) != Precious.size())
            return false;
        f.close();
        return kind == SymlinkToVictim ? ::symlink(v.constData(), p.constData()) == 0
                                       : ::link(v.constData(), p.constData()) == 0;
    }
    // The dangling symlink points at `victim` without creating it, so the victim path must not
    // exist yet.
    switch (kind) {
    case DanglingSymlink:
        return ::symlink(v.constData(), p.constData()) == 0;
    case Fifo:
        // The modes given to mkfifo and mkdir are still reduced by the process umask.
        return ::mkfifo(p.constData(), 0666) == 0;
    default:
        // The default case covers Directory, because both link kinds have already returned above.
        return ::mkdir(p.constData(), 0777) == 0;
    }
}

bool PlantedEntry::victimUntouched(Kind kind, const QString &victim)
{
    // Anything written through a dangling link would create the victim, so it is intact only while
    // nothing exists at that path.
    if (kind == DanglingSymlink)
        return !QFileInfo::exists(victim);
    // A fifo or a directory has no victim to compare.
    if (kind != SymlinkToVictim && kind != HardLinkToVictim)
        return true;
    QFile f(victim);
    return f.open(QIODevice::ReadOnly) && f.readAll() == Precious;
}

bool PlantedEntry::remove(Kind kind, const QString &path)
{
    // unlink removes the symlink, fifo or hard link itself and never what a symlink points to,
    // while a directory needs rmdir and must be empty.
    return kind == Directory ? QDir().rmdir(path) : ::unlink(QFile::encodeName(path).constData()) == 0;
}
