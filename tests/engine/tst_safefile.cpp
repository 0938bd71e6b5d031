// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QTemporaryDir>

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
    QByteArray path(const char *name) const { return QFile::encodeName(m_dir.filePath(QLatin1String(name))); }
    static QByteArray read(const QByteArray &p)
    {
        QFile f(QFile::decodeName(p));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 01777) == 0);
    }

    void createsWithExactModeWhateverTheUmask()
    {
        const mode_t old = ::umask(022);
        const QByteArray p = path("box-watcher");
        QCOMPARE(SafeFile::writeWhole(p, "4242", 0666), 0);
        ::umask(old);
        struct stat st;
        QCOMPARE(::lstat(p.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0666);
        QCOMPARE(read(p), QByteArray("4242"));
    }

    void replacesWholeContent()
    {
        const QByteArray p = path("replace");
        QCOMPARE(SafeFile::writeWhole(p, "1234567", 0600), 0);
        QCOMPARE(SafeFile::writeWhole(p, "89", 0600), 0);
        QCOMPARE(read(p), QByteArray("89"));
        QCOMPARE(SafeFile::writeWhole(p, QByteArray(), 0600), 0);
        QCOMPARE(read(p), QByteArray());
    }

    void existingFileKeepsItsMode()
    {
        const QByteArray p = path("kept");
        QVERIFY(QFile(QFile::decodeName(p)).open(QIODevice::WriteOnly));
        QVERIFY(::chmod(p.constData(), 0640) == 0);
        QCOMPARE(SafeFile::writeWhole(p, "1", 0666), 0);
        struct stat st;
        QCOMPARE(::stat(p.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    void refusesPlantedEntries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symlink to a victim file") << "symlink";
        QTest::newRow("dangling symlink") << "dangling";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("directory") << "directory";
        QTest::newRow("hard link to a victim file") << "hardlink";
    }
    void refusesPlantedEntries()
    {
        QFETCH(QString, kind);
        const QByteArray victim = path(qPrintable("victim-" + kind));
        const QByteArray p = path(qPrintable("planted-" + kind));
        if (kind == "symlink" || kind == "hardlink") {
            QFile v(QFile::decodeName(victim));
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("precious");
            v.close();
            if (kind == "symlink")
                QVERIFY(::symlink(victim.constData(), p.constData()) == 0);
            else
                QVERIFY(::link(victim.constData(), p.constData()) == 0);
        } else if (kind == "dangling") {
            QVERIFY(::symlink(victim.constData(), p.constData()) == 0);
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(p.constData(), 0666) == 0);
        } else {
            QVERIFY(::mkdir(p.constData(), 0777) == 0);
        }

        QCOMPARE(SafeFile::writeWhole(p, "31337", 0666), -1);
        QCOMPARE(SafeFile::open(p, O_RDONLY, 0666), -1);

        if (kind == "symlink" || kind == "hardlink")
            QCOMPARE(read(victim), QByteArray("precious"));
        if (kind == "dangling")
            QVERIFY(!QFileInfo::exists(QFile::decodeName(victim)));
    }

    void openWithoutCreateFailsOnMissing()
    {
        QCOMPARE(SafeFile::open(path("missing"), O_RDONLY, 0666, false), -1);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(path("missing"))));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
