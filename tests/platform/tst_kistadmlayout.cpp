// SPDX-License-Identifier: GPL-3.0-or-later
// The record layout is an ABI shared with a library we do not build on the
// target platform: a moved field would silently garble every box name.
#include <QtTest>
#include <cstddef>

#include "kistadm.h"

// Pins the box_info record and the box_info_list node to fixed byte offsets and sizes, and four
// constants to fixed values, by comparing offsetof and sizeof results against the expected numbers
// row by row.
class TestKistadmLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data()
    {
        QTest::addColumn<size_t>("offset");
        QTest::addColumn<size_t>("size");
        QTest::addColumn<size_t>("expectedOffset");
        QTest::addColumn<size_t>("expectedSize");
        QTest::newRow("name") << offsetof(box_info, name) << sizeof(box_info::name) << size_t(0) << size_t(256);
        QTest::newRow("path") << offsetof(box_info, path) << sizeof(box_info::path) << size_t(256) << size_t(256);
        QTest::newRow("owner") << offsetof(box_info, owner) << sizeof(box_info::owner) << size_t(512) << size_t(64);
        QTest::newRow("flags") << offsetof(box_info, flags) << sizeof(box_info::flags) << size_t(576) << size_t(8);
        // 584 is the sum of the four fields, 256 + 256 + 64 + 8, so no padding may appear between
        // or after them.
        QTest::newRow("record") << size_t(0) << sizeof(box_info) << size_t(0) << size_t(584);
        QTest::newRow("list.info") << offsetof(box_info_list, info) << sizeof(box_info_list::info) << size_t(0) << size_t(584);
        // next follows the 584-byte record directly and is one pointer wide, 8 bytes on a 64-bit
        // target.
        QTest::newRow("list.next") << offsetof(box_info_list, next) << sizeof(box_info_list::next) << size_t(584) << sizeof(void *);
    }
    void layout()
    {
        QFETCH(size_t, offset);
        QFETCH(size_t, size);
        QFETCH(size_t, expectedOffset);
        QFETCH(size_t, expectedSize);
        QCOMPARE(offset, expectedOffset);
        QCOMPARE(size, expectedSize);
    }
    void flagBits()
    {
        QCOMPARE(BOX_FLAG_ENCRYPTED, 1 << 1);
        QCOMPARE(BOX_FLAG_UNLOCKED, 1 << 6);
        QCOMPARE(BOX_ERR_ROOT, -233);
        // 1 << 1 is 2 and 1 << 6 is 64; 255 sets all eight low bits.
        QCOMPARE(BOX_LIST_ALL, 255);
    }
};

QTEST_GUILESS_MAIN(TestKistadmLayout)
#include "tst_kistadmlayout.moc"
