// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QTemporaryDir>

#include "PlantedEntry.h"
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using Box::SafeFile;

// A shared directory with the sticky bit, like /tmp, holding whatever an
// attacker could plant at the path the program uses.
class TestSafeFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Builds an entry name inside the shared sticky directory, encoded to the local 8-bit form
    // that the POSIX calls and SafeFile take.
    QByteArray path(const char *name) const { return QFile::encodeName(m_dir.filePath(QLatin1String(name))); }
    static QByteArray read(const QByteArray &p)
    {
        QFile f(QFile::decodeName(p));
        // When the file cannot be opened, the marker "<unreadable>" is returned, so a compare
        // against expected content fails instead of matching an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Mode 01777 is world-writable with the sticky bit, so the directory behaves like /tmp for
        // every test below.
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 01777) == 0);
    }

    void createsWithExactModeWhateverTheUmask()
    {
        // With umask 022, a plain open with 0666 would end up 0644. Expecting 0666 afterwards
        // checks that writeWhole sets the mode itself rather than leaving it to the umask.
        const mode_t old = ::umask(022);
        const QByteArray p = path("box-watcher");
        QCOMPARE(SafeFile::writeWhole(p, "4242", 0666), 0);
        ::umask(old);
        struct stat st;
        // lstat looks at the entry itself, so a symlink would not pass as the file.
        QCOMPARE(::lstat(p.constData(), &st), 0);
        // The mask 07777 keeps setuid, setgid and sticky bits too, so any bit beyond 0666 fails
        // the compare.
        QCOMPARE(int(st.st_mode & 07777), 0666);
        QCOMPARE(read(p), QByteArray("4242"));
    }

    void replacesWholeContent()
    {
        const QByteArray p = path("replace");
        QCOMPARE(SafeFile::writeWhole(p, "1234567", 0600), 0);
        // The shorter second write checks truncation: "89" over "1234567" must not leave
        // "8934567".
        QCOMPARE(SafeFile::writeWhole(p, "89", 0600), 0);
        QCOMPARE(read(p), QByteArray("89"));
        // Empty content must still succeed and leave a zero-length file.
        QCOMPARE(SafeFile::writeWhole(p, QByteArray(), 0600), 0);
        QCOMPARE(read(p), QByteArray());
    }

    void existingFileKeepsItsMode()
    {
        const QByteArray p = path("kept");
        QVERIFY(QFile(QFile::decodeName(p)).open(QIODevice::WriteOnly));
        QVERIFY(::chmod(p.constData(), 0640) == 0);
        // The requested 0666 applies only when the file is created; an existing file keeps its
        // 0640.
        QCOMPARE(SafeFile::writeWhole(p, "1", 0666), 0);
        struct stat st;
        QCOMPARE(::stat(p.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    void refusesPlantedEntries_data() { PlantedEntry::addRows(); }
    void refusesPlantedEntries()
    {
        QFETCH(PlantedEntry::Kind, kind);
        // Both names carry the kind, so each data row uses its own pair of entries in the shared
        // directory.
        const QByteArray victim = path(qPrintable(QStringLiteral("victim-%1").arg(kind)));
        const QByteArray p = path(qPrintable(QStringLiteral("planted-%1").arg(kind)));
        QVERIFY(PlantedEntry::plant(kind, QFile::decodeName(p), QFile::decodeName(victim)));

        // Writing and plain opening must both refuse the planted entry with -1.
        QCOMPARE(SafeFile::writeWhole(p, "31337", 0666), -1);
        QCOMPARE(SafeFile::open(p, O_RDONLY, 0666), -1);

        QVERIFY(PlantedEntry::victimUntouched(kind, QFile::decodeName(victim)));
    }

    void openWithoutCreateFailsOnMissing()
    {
        // The fourth argument false turns off creation: a missing path gives -1 and nothing
        // appears on disk.
        QCOMPARE(SafeFile::open(path("missing"), O_RDONLY, 0666, false), -1);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(path("missing"))));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
