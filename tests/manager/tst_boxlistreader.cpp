// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "BoxFixture.h"
#include "BoxListFault.h"
#include "BoxListReader.h"

#include <cstring>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Builds a zeroed record whose text fields are copied with at most size minus one bytes, so each
// stays NUL-terminated; flags sets only the first flag byte.
box_info record(const QByteArray &name, const QByteArray &path, unsigned char flags, const QByteArray &owner = "owner")
{
    box_info r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.name, name.constData(), sizeof r.name - 1);
    std::strncpy(r.path, path.constData(), sizeof r.path - 1);
    std::strncpy(r.owner, owner.constData(), sizeof r.owner - 1);
    r.flags[0] = flags;
    return r;
}

QStringList names(const QList<BoxItem> &items)
{
    QStringList n;
    for (const BoxItem &i : items)
        n << i.strName;
    return n;
}

// Sets both access and modification time to t, truncated to whole seconds; false if utime fails.
bool setMtime(const QString &path, const QDateTime &t)
{
    struct utimbuf times;
    times.actime = times.modtime = time_t(t.toSecsSinceEpoch());
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

} // namespace

class TestBoxListReader : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dirs;

private Q_SLOTS:
    // Runs before every test, so a record list or failure served by one test never reaches the
    // next one.
    void init() { BoxListFault::passThrough(); }
    void cleanupTestCase() { BoxListFault::passThrough(); }

    // Declared first so that it runs while the throwaway HOME has no box.
    void noBoxes()
    {
        BoxListReader reader;
        // A stale item put in first shows that load empties the list before filling it, even when
        // nothing is found.
        reader.items.append(BoxItem{QStringLiteral("stale"), {}, {}, 0, 0, 0, 0, 0, {}});
        QVERIFY(reader.load(0, 0, 0));
        QVERIFY(reader.items.isEmpty());
    }

    void realBoxesNewestFirst()
    {
        QVERIFY(BoxFixture::createPlain(QStringLiteral("first")));
        BoxFixture::nextSecond();
        QVERIFY(BoxFixture::createPlain(QStringLiteral("second")));
        BoxFixture::nextSecond();
        QVERIFY(BoxFixture::createPlain(QStringLiteral("third")));

        BoxListReader reader;
        QVERIFY(reader.load(0, 0, 0));
        // Newest first: the three creations are one second apart, matching the second-level
        // precision of the shown times.
        QCOMPARE(names(reader.items), (QStringList{"third", "second", "first"}));

        const QString user = qEnvironmentVariable("USER");
        for (const BoxItem &item : qAsConst(reader.items)) {
            QVERIFY(QFileInfo(item.strPath).isDir());
            QCOMPARE(item.strExtra, user);
            QCOMPARE(item.nEncrypted, 0);
            QCOMPARE(item.nMounted, 0);
            // A locked box shows its birth time, whatever its modification time.
            QCOMPARE(item.strCreateTime,
                     QFileInfo(item.strPath).birthTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
        for (const char *n : {"first", "second", "third"})
            QVERIFY(BoxFixture::remove(QLatin1String(n)));
    }

    void flagBitsAreCopied()
    {
        // Each flag field in BoxItem is 0 or 1. 0x44 sets bits 2 and 6, and 0x22 sets bits 1 and
        // 5. The expected values below therefore show that nEncrypted comes from bit 1, nFlagBit2
        // from bit 2, nFlagBit5 from bit 5 and nMounted from bit 6.
        BoxListFault::serve({record("all", "/nonexistent/all", 0xFF), record("mounted2", "/nonexistent/m", 0x44),
                             record("crypt5", "/nonexistent/c", 0x22)});
        BoxListReader reader;
        QVERIFY(reader.load(0, 0, 0));
        QCOMPARE(reader.items.size(), 3);
        QHash<QString, BoxItem> byName;
        for (const BoxItem &i : qAsConst(reader.items))
            byName.insert(i.strName, i);

        const BoxItem all = byName.value("all");
        QCOMPARE(int(all.cFlags), 0xFF);
        // Four fields that are each 0 or 1 can only add up to 4 when all of them are set.
        QCOMPARE(all.nFlagBit2 + all.nEncrypted + all.nFlagBit5 + all.nMounted, 4);
        const BoxItem m = byName.value("mounted2");
        QCOMPARE(int(m.cFlags), 0x44);
        QCOMPARE((QList<int>{m.nFlagBit2, m.nEncrypted, m.nFlagBit5, m.nMounted}), (QList<int>{1, 0, 0, 1}));
        const BoxItem c = byName.value("crypt5");
        QCOMPARE((QList<int>{c.nFlagBit2, c.nEncrypted, c.nFlagBit5, c.nMounted}), (QList<int>{0, 1, 1, 0}));
        // No directory, no time.
        QVERIFY(all.strCreateTime.isEmpty());
        QCOMPARE(all.strExtra, QStringLiteral("owner"));
    }

    void filters_data()
    {
        QTest::addColumn<int>("shared");
        QTest::addColumn<int>("encrypt");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QStringList>("kept");
        // Each record b0 to b5 sets a single flag bit, and none sets no bit, so it is never
        // dropped. shared 1 and 2 drop bits 5 and 4, encrypt 1 and 2 drop bits 0 and 1, and extra
        // 1 and 2 drop bits 3 and 2. The combined row 1, 2, 2 therefore drops bits 5, 1 and 2 and
        // keeps b0, b3, b4 and none.
        const QStringList all{"b0", "b1", "b2", "b3", "b4", "b5", "none"};
        QTest::newRow("no filter") << 0 << 0 << 0 << all;
        QTest::newRow("shared 1 skips bit 5") << 1 << 0 << 0 << QStringList{"b0", "b1", "b2", "b3", "b4", "none"};
        QTest::newRow("shared 2 skips bit 4") << 2 << 0 << 0 << QStringList{"b0", "b1", "b2", "b3", "b5", "none"};
        QTest::newRow("encrypt 1 skips bit 0") << 0 << 1 << 0 << QStringList{"b1", "b2", "b3", "b4", "b5", "none"};
        QTest::newRow("encrypt 2 skips bit 1") << 0 << 2 << 0 << QStringList{"b0", "b2", "b3", "b4", "b5", "none"};
        QTest::newRow("extra 1 skips bit 3") << 0 << 0 << 1 << QStringList{"b0", "b1", "b2", "b4", "b5", "none"};
        QTest::newRow("extra 2 skips bit 2") << 0 << 0 << 2 << QStringList{"b0", "b1", "b3", "b4", "b5", "none"};
        QTest::newRow("combined") << 1 << 2 << 2 << QStringList{"b0", "b3", "b4", "none"};
        QTest::newRow("unknown value filters nothing") << 7 << 3 << -1 << all;
    }
    void filters()
    {
        QFETCH(int, shared);
        QFETCH(int, encrypt);
        QFETCH(int, extra);
        QFETCH(QStringList, kept);
        std::vector<box_info> records;
        for (int bit = 0; bit < 6; ++bit)
            records.push_back(record("b" + QByteArray::number(bit), "/nonexistent", (unsigned char)(1u << bit)));
        records.push_back(record("none", "/nonexistent", 0));
        BoxListFault::serve(records);

        BoxListReader reader;
        QVERIFY(reader.load(shared, encrypt, extra));
        QStringList got = names(reader.items);
        // Every path is missing, so no record has a time; sorting keeps the check independent of
        // their order.
        got.sort();
        QCOMPARE(got, kept);
    }

    // The library's arrays are fixed size; a record that fills one to the
    // last byte must not make the reader run into the next field.
    void unterminatedFieldsStayInBounds()
    {
        box_info r = record("", "/nonexistent", 0);
        // Name and owner are filled to the last byte with no terminator; the reader must stop at
        // each array's size and yield exactly that many characters.
        std::memset(r.name, 'n', sizeof r.name);
        std::memset(r.owner, 'o', sizeof r.owner);
        BoxListFault::serve({r});
        BoxListReader reader;
        QVERIFY(reader.load(0, 0, 0));
        QCOMPARE(reader.items.size(), 1);
        QCOMPARE(reader.items.at(0).strName, QString(int(sizeof r.name), QLatin1Char('n')));
        QCOMPARE(reader.items.at(0).strExtra, QString(int(sizeof r.owner), QLatin1Char('o')));
    }

    // An unlocked box is dated by its last modification, a locked one by its
    // creation; boxes without a readable time come last.
    void timeSourceAndOrder()
    {
        QVERIFY(m_dirs.isValid());
        const QString oldMounted = m_dirs.filePath("oldMounted");
        const QString newMounted = m_dirs.filePath("newMounted");
        const QString locked = m_dirs.filePath("locked");
        for (const QString &d : {oldMounted, newMounted, locked})
            QVERIFY(QDir().mkpath(d));
        // Thirty days back keeps both modification times well before the birth time of the
        // directories just made.
        const QDateTime base = QDateTime::currentDateTime().addDays(-30);
        QVERIFY(setMtime(oldMounted, base));
        QVERIFY(setMtime(newMounted, base.addSecs(3600)));
        QVERIFY(setMtime(locked, base.addSecs(-3600)));   // ignored: locked uses its birth

        // 0x42 sets bits 1 and 6, so these boxes are encrypted and mounted; 0x02 is encrypted
        // only, so locked is dated by its birth.
        BoxListFault::serve({record("gone", "/nonexistent/gone", 0x42),
                             record("oldMounted", QFile::encodeName(oldMounted), 0x42),
                             record("locked", QFile::encodeName(locked), 0x02),
                             record("newMounted", QFile::encodeName(newMounted), 0x42)});
        BoxListReader reader;
        QVERIFY(reader.load(0, 0, 0));
        // locked was born moments ago, so it is newest. newMounted is base plus an hour, so it
        // comes before oldMounted at base. gone has no directory and no time, so it comes last.
        QCOMPARE(names(reader.items), (QStringList{"locked", "newMounted", "oldMounted", "gone"}));
        // Index 2 is oldMounted, shown with its modification time.
        QCOMPARE(reader.items.at(2).strCreateTime, base.toString("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(reader.items.at(3).strCreateTime.isEmpty());
    }

    void failureKeepsItems()
    {
        BoxListFault::serve({record("kept", "/nonexistent", 0)});
        BoxListReader reader;
        QVERIFY(reader.load(0, 0, 0));
        // After a failed load the reader returns false and leaves the previous items in place.
        BoxListFault::failWith(-5);
        QVERIFY(!reader.load(0, 0, 0));
        QCOMPARE(names(reader.items), QStringList{"kept"});
    }
};

// No GUI is needed: only the reader and the served records are tested.
QTEST_GUILESS_MAIN(TestBoxListReader)
#include "tst_boxlistreader.moc"
