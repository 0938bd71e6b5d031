// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "BoxFixture.h"
#include "BoxListFault.h"
#include "BoxTableModel.h"

#include <cstring>
#include <utime.h>

namespace {

// The alignment expected for column 1's header and for every cell: left and vertically centred.
const int LeftCentred = Qt::AlignLeft | Qt::AlignVCenter;

// Builds one record as the box list would deliver it. The memset sets every byte to 0, so each
// strncpy, bounded to the field size minus one, keeps a terminating zero even when the text fills
// the field. The owner is always "tester", and only flags[0] is set.
box_info record(const QByteArray &name, const QByteArray &path, unsigned char flags)
{
    box_info r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.name, name.constData(), sizeof r.name - 1);
    std::strncpy(r.path, path.constData(), sizeof r.path - 1);
    std::strncpy(r.owner, "tester", sizeof r.owner - 1);
    r.flags[0] = flags;
    return r;
}

QStringList column(const BoxTableModel &model, int col)
{
    // Display texts of one column, read row by row through data(), so they follow the model's
    // current sort.
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, col)).toString();
    return texts;
}

} // namespace

class TestBoxTableModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dirs;
    // The icon theme built in initTestCase, used only by rolesAndIcons.
    QTemporaryDir m_theme;

    // Unlocked boxes are dated by their modification time, which a test can
    // set: four boxes at fixed, partly equal times.
    void serveFourBoxes()
    {
        const QDateTime base = QDateTime::fromString("2024-03-01 10:00:00", "yyyy-MM-dd hh:mm:ss");
        // Offsets are seconds after base. alpha, at 10:05:00, is the newest; charlie and bravo
        // share 10:01:40; delta, at 10:00:00, is the oldest.
        struct { const char *name; unsigned char flags; int offset; } boxes[] = {
            {"delta", 0x42, 0},      // encrypted, unlocked: "Yes"
            {"alpha", 0x40, 300},    // plain: "No", newest
            {"charlie", 0x42, 100},
            {"bravo", 0x40, 100},    // same time as charlie
        };
        std::vector<box_info> records;
        for (const auto &b : boxes) {
            const QString dir = m_dirs.filePath(QLatin1String(b.name));
            QVERIFY(QDir().mkpath(dir));
            struct utimbuf t;
            // Access and modification times are set to the same value, and base is parsed as local
            // time.
            t.actime = t.modtime = time_t(base.addSecs(b.offset).toSecsSinceEpoch());
            QVERIFY(::utime(QFile::encodeName(dir).constData(), &t) == 0);
            records.push_back(record(b.name, QFile::encodeName(dir), b.flags));
        }
        // The model built next loads these four records instead of the real list; init() switches
        // back to the real list before each test.
        BoxListFault::serve(records);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dirs.isValid());
        QVERIFY(m_theme.isValid());
        // A theme of our own, to see which icon name each state asks for.
        const QString dir = m_theme.filePath("statetheme/48x48/status");
        QVERIFY(QDir().mkpath(dir));
        QFile index(m_theme.filePath("statetheme/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=statetheme\nDirectories=48x48/status\n\n"
                    "[48x48/status]\nSize=48\nType=Fixed\n");
        index.close();
        for (const char *n : {"tevu-lock", "tevu-unlock", "tevu-tounlock"})
            QVERIFY(QFile::copy(":/images/theme/" + QLatin1String(n) + ".png", dir + "/" + n + ".png"));
    }

    // Every test starts on the real box list; only tests that call serve or failWith change that.
    void init() { BoxListFault::passThrough(); }

    // Declared first so that it runs while the throwaway HOME has no box.
    void emptyList()
    {
        BoxTableModel model;
        // An empty model still reports three columns, and itemAt(0) returns an empty item rather
        // than failing.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.columnCount(), 3);
        model.reload();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.itemAt(0).strName, QString());
    }

    void realBoxesNewestFirst()
    {
        QVERIFY(BoxFixture::createPlain("older"));
        // The two creations fall in different seconds, so newest first gives a single possible
        // order.
        BoxFixture::nextSecond();
        QVERIFY(BoxFixture::createPlain("newer"));

        BoxTableModel model;
        // The order is checked both right after construction and after reload, so constructing the
        // model already loads and sorts it.
        QCOMPARE(column(model, 0), (QStringList{"newer", "older"}));
        model.reload();
        QCOMPARE(column(model, 0), (QStringList{"newer", "older"}));
        // Without the desktop's panel settings the time keeps the ISO form.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(model.itemAt(0).strCreateTime).hasMatch());
        // rowOfItem matches on both owner and name. The running user finds "older" at row 1, while
        // another owner finds nothing and gets -1. rowOfPath gives -1 for an empty item.
        QCOMPARE(model.rowOfItem(qEnvironmentVariable("USER"), "older"), 1);
        QCOMPARE(model.rowOfItem("somebody-else", "older"), -1);
        QCOMPARE(model.rowOfPath(model.itemAt(1)), 1);
        QCOMPARE(model.rowOfPath(BoxItem()), -1);
        // Removing both boxes leaves no real box behind for the later tests.
        QVERIFY(BoxFixture::remove("older"));
        QVERIFY(BoxFixture::remove("newer"));
    }

    // Enums travel as int columns. The rows cover the three titles, a section past the end, the
    // alignment role, vertical orientation and an unhandled role.
    void headers_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("name") << 0 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Name");
        QTest::newRow("encrypted") << 1 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Encrypted");
        QTest::newRow("time") << 2 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant("Create time");
        QTest::newRow("past the end") << 3 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("alignment") << 1 << int(Qt::Horizontal) << int(Qt::TextAlignmentRole) << QVariant(LeftCentred);
        QTest::newRow("vertical") << 0 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("tool tip") << 0 << int(Qt::Horizontal) << int(Qt::ToolTipRole) << QVariant();
    }
    void headers()
    {
        QFETCH(int, section);
        QFETCH(int, orientation);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        BoxTableModel model;
        QCOMPARE(model.headerData(section, Qt::Orientation(orientation), role), expected);
    }

    void rolesAndIcons_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("encrypted");
        // Bit 0x02 alone decides "Encrypted". Bit 0x40 changes the icon only together with 0x02:
        // 0x40 alone still shows the unlocked icon, while 0x42 shows the to-unlock one.
        QTest::newRow("plain") << 0x00 << "tevu-unlock" << "No";
        QTest::newRow("plain, mounted bit") << 0x40 << "tevu-unlock" << "No";
        QTest::newRow("encrypted, locked") << 0x02 << "tevu-lock" << "Yes";
        QTest::newRow("encrypted, unlocked") << 0x42 << "tevu-tounlock" << "Yes";
    }
    void rolesAndIcons()
    {
        QFETCH(int, flags);
        QFETCH(QString, icon);
        QFETCH(QString, encrypted);
        const QString dir = m_dirs.filePath("rolebox");
        QVERIFY(QDir().mkpath(dir));
        BoxListFault::serve({record("rolebox", QFile::encodeName(dir), (unsigned char)flags)});
        BoxTableModel model;
        QCOMPARE(model.rowCount(), 1);

        const QModelIndex name = model.index(0, 0);
        QCOMPARE(model.data(name).toString(), QStringLiteral("rolebox"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), encrypted);
        // Column 2 shows exactly the item's strCreateTime, which must not be empty for a directory
        // that has a time.
        QCOMPARE(model.data(model.index(0, 2)).toString(), model.itemAt(0).strCreateTime);
        QVERIFY(!model.itemAt(0).strCreateTime.isEmpty());
        for (int col = 0; col < 3; ++col) {
            QCOMPARE(model.data(model.index(0, col), Qt::TextAlignmentRole), QVariant(LeftCentred));
            QCOMPARE(model.data(model.index(0, col), Qt::ToolTipRole), QVariant());
        }
        // Only column 0 carries a decoration, and an invalid index yields nothing for the display
        // role.
        QCOMPARE(model.data(model.index(0, 1), Qt::DecorationRole), QVariant());
        QCOMPARE(model.data(QModelIndex()), QVariant());

        // Outside any icon theme the bundled image stands in.
        QIcon::setThemeName(QString());
        // With the theme name reset to empty, the model's fallback image is what comes back.
        QVERIFY(!model.data(name, Qt::DecorationRole).value<QIcon>().isNull());
        // Inside a theme the state picks the icon by name.
        QIcon::setThemeSearchPaths({m_theme.path()});
        QIcon::setThemeName("statetheme");
        QCOMPARE(model.data(name, Qt::DecorationRole).value<QIcon>().name(), icon);
        QIcon::setThemeName(QString());
    }

    void itemAtOutOfRange()
    {
        serveFourBoxes();
        BoxTableModel model;
        // Both -1 and count() lie outside the rows and give a default item with an empty name and
        // nEncrypted 0. Row 3 is delta, the oldest box, which comes last in newest-first order.
        QCOMPARE(model.count(), 4);
        QCOMPARE(model.itemAt(-1).strName, QString());
        QCOMPARE(model.itemAt(-1).nEncrypted, 0);
        QCOMPARE(model.itemAt(model.count()).strName, QString());
        QCOMPARE(model.itemAt(3).strName, QStringLiteral("delta"));
    }

    // Qt's ascending order gives descending texts and vice versa; equal
    // texts keep their order for "ascending" and turn round for
    // "descending".
    void invertedSort_data()
    {
        // An order of 0 is Qt::AscendingOrder and 1 is Qt::DescendingOrder. Entries starting with
        // "@" match any box of one group sharing a text (see yes, no and mid below); all other
        // entries must match exactly.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        // Loaded order, newest first: alpha, charlie|bravo (same second,
        // either way round), delta.
        QTest::newRow("name, ascending value") << 0 << 0 << QStringList{"delta", "charlie", "bravo", "alpha"};
        QTest::newRow("name, descending value") << 0 << 1 << QStringList{"alpha", "bravo", "charlie", "delta"};
        QTest::newRow("encrypted, ascending value") << 1 << 0 << QStringList{"@yes", "@yes", "@no", "@no"};
        QTest::newRow("encrypted, descending value") << 1 << 1 << QStringList{"@no", "@no", "@yes", "@yes"};
        // Example: ascending on time puts alpha (10:05:00) first and delta (10:00:00) last, the
        // opposite of the times' own order.
        QTest::newRow("time, ascending value: newest first") << 2 << 0 << QStringList{"alpha", "@mid", "@mid", "delta"};
        QTest::newRow("time, descending value: oldest first") << 2 << 1 << QStringList{"delta", "@mid", "@mid", "alpha"};
    }
    void invertedSort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        serveFourBoxes();
        BoxTableModel model;
        // before is the load order, with alpha first; it is needed to predict where tied rows end
        // up.
        const QStringList before = ::column(model, 0);
        QCOMPARE(before.first(), QStringLiteral("alpha"));

        // A sort that changes anything must reset the model exactly once.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(reset.count(), 1);
        const QStringList after = ::column(model, 0);

        // Rows that share a text keep (ascending value) or reverse
        // (descending value) their relative order from before.
        auto relative = [&before](const QStringList &rows, const QStringList &group) {
            QStringList seq;
            for (const QString &r : rows)
                if (group.contains(r))
                    seq << r;
            return seq;
        };
        // Returns the group's order from before the sort, turned round for order 1. Example: if
        // bravo loaded before charlie, ascending on time keeps bravo before charlie, and
        // descending gives charlie before bravo.
        auto expectGroup = [&](const QStringList &group) {
            QStringList want = relative(before, group);
            if (order == 1)
                std::reverse(want.begin(), want.end());
            return want;
        };

        // yes holds the two boxes with flags 0x42, no the two with 0x40, and mid the two sharing
        // 10:01:40.
        const QStringList yes{"charlie", "delta"};
        const QStringList no{"alpha", "bravo"};
        const QStringList mid{"bravo", "charlie"};
        QCOMPARE(after.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QString &e = expected.at(i);
            if (e == "@yes")
                QVERIFY2(yes.contains(after.at(i)), qPrintable(after.join(',')));
            else if (e == "@no")
                QVERIFY2(no.contains(after.at(i)), qPrintable(after.join(',')));
            else if (e == "@mid")
                QVERIFY2(mid.contains(after.at(i)), qPrintable(after.join(',')));
            else
                QCOMPARE(after.at(i), e);
        }
        // All names differ, so column 0 has no ties to check.
        QList<QStringList> ties;
        if (column == 1)
            ties = {yes, no};
        else if (column == 2)
            ties = {mid};
        for (const QStringList &group : qAsConst(ties))
            QCOMPARE(relative(after, group), expectGroup(group));
    }

    void sortColumnThreeChangesNothing()
    {
        serveFourBoxes();
        BoxTableModel model;
        const QStringList before = column(model, 0);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Column 3 does not exist, so there is no reset and the rows keep their order.
        model.sort(3, Qt::AscendingOrder);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(column(model, 0), before);
    }

    void failingReloadKeepsRows()
    {
        serveFourBoxes();
        BoxTableModel model;
        model.sort(0, Qt::DescendingOrder);
        const QStringList before = column(model, 0);
        // The next list request fails with -5, and reload must then leave the previous rows in
        // place in their sorted order.
        BoxListFault::failWith(-5);
        model.reload();
        QCOMPARE(column(model, 0), before);
        QCOMPARE(model.count(), 4);
    }

    // Declared last: it changes the desktop's date settings for the rest of
    // the run. reload() formats the times as the desktop asks.
    void reloadFollowsTheDesktopDateFormat()
    {
        serveFourBoxes();
        BoxTableModel model;
        // Both settings are written; if gsettings or the schema is missing, the test is skipped.
        for (const QStringList &args : {QStringList{"set", "org.tevu.control-center.panel.plugins", "date", "cn"},
                                        QStringList{"set", "org.tevu.control-center.panel.plugins", "hoursystem", "12"}}) {
            QProcess gsettings;
            gsettings.start("gsettings", args);
            if (!gsettings.waitForFinished(10000) || gsettings.exitCode() != 0)
                QSKIP("the panel settings schema is not available here");
        }
        // The expected text for alpha is its time of 10:05:00 in a date form with slashes and an
        // am/pm marker.
        const QString alpha = QDateTime::fromString("2024-03-01 10:05:00", "yyyy-MM-dd hh:mm:ss")
                                  .toString("yyyy/MM/dd ap hh:mm:ss");
        // The settings reach the running program through the backend's file
        // monitor; reload until they have.
        QTRY_VERIFY_WITH_TIMEOUT(([&model]() { model.reload(); return model.itemAt(0).strName == "alpha"; })()
                                     && model.itemAt(0).strCreateTime == alpha, 10000);
        QCOMPARE(model.data(model.index(0, 2)).toString(), alpha);
    }
};

QTEST_MAIN(TestBoxTableModel)
#include "tst_boxtablemodel.moc"
