// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "Engine.h"
#include "ScratchHome.h"
#include "TestEnv.h"

#include <memory>

using Box::CEngine;
using Box::SBoxItem;

namespace {

// Passphrase that makeBoxes gives "e1". Wrong differs from it, so the tool's refusal paths can be
// checked against a known good one.
const QString Pass = QStringLiteral("Passw0rd~1");
const QString Wrong = QStringLiteral("Wrong~pass1");

// Flattens each item to "name|path|encrypted|mounted" so that the lists of both back ends can be
// compared, in order, with one QCOMPARE. For example, an encrypted, mounted item named e1 at /x
// reads "e1|/x|1|1".
QStringList describe(const QList<SBoxItem> &items)
{
    QStringList out;
    for (const SBoxItem &i : items)
        out << QStringLiteral("%1|%2|%3|%4").arg(i.strName, i.strPath).arg(i.nEncrypted).arg(i.nMounted);
    return out;
}

} // namespace

// The kistsm back end against the box administration tool itself (the
// stand-in's, or the platform's), on real boxes in a throwaway HOME. The
// library back end serves as the witness of what the tool did. Each
// function starts in a HOME of its own and makes the boxes it needs.
class TestEngineKistsmReal : public QObject
{
    Q_OBJECT
    CEngine *m_engine = nullptr;
    // A fresh scratch HOME for each test function. It is made in init and destroyed in cleanup, so
    // boxes made by one function never reach the next.
    std::unique_ptr<ScratchHome> m_home;

    // "p1", and "e1" unlocked with Pass, made by the tool.
    bool makeBoxes()
    {
        // The && stops at the first failure, so "e1" is not tried when "p1" could not be made.
        // Both calls report success as 0.
        return m_engine->create_normalBoxByKistSM(QStringLiteral("p1")) == 0
               && m_engine->create_encryptBoxByKistSM(QStringLiteral("e1"), Pass) == 0;
    }

    // The library back end's view, in describe's form. If listing fails it returns the single
    // entry "<failed>", so the failure shows up as a mismatch instead of passing as an empty list.
    QStringList libraryList()
    {
        QList<SBoxItem> list;
        return m_engine->get_boxList(list) == 0 ? describe(list) : QStringList{QStringLiteral("<failed>")};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // As root every function is skipped, because the boxes need the non-root account.
        if (TestEnv::isRoot())
            QSKIP("boxes need the non-root test account");
        // SAFEDESK_KISTSM overrides the tool's path. Without an executable file there, the whole
        // run is skipped rather than failed.
        const QString tool = qEnvironmentVariable("SAFEDESK_KISTSM", QStringLiteral("/usr/bin/kistsm"));
        if (!QFileInfo(tool).isExecutable())
            QSKIP("no box administration tool here");
        // The engine is one shared instance, and init_box must return 0 before any box call is
        // made.
        m_engine = CEngine::getInstance();
        QCOMPARE(m_engine->init_box(), 0);
    }

    void init()
    {
        m_home = std::make_unique<ScratchHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup() { m_home.reset(); }

    void globalKey()
    {
        QString key;
        // The first key in a fresh HOME comes back with no surrounding whitespace, and the library
        // accepts it.
        QCOMPARE(m_engine->create_GlobalKeyByKistSM(key), 0);
        QVERIFY(!key.isEmpty());
        QCOMPARE(key, key.trimmed());
        QVERIFY(m_engine->verify_GlobalKey(key));
        QString again = QStringLiteral("unchanged");
        // A second key in the same HOME is refused with a negative code, and the caller's string
        // is left as it was.
        QVERIFY(m_engine->create_GlobalKeyByKistSM(again) < 0);
        QCOMPARE(again, QStringLiteral("unchanged"));
    }

    void createListInfo()
    {
        QList<SBoxItem> list;
        // A fresh HOME lists no boxes through the tool.
        QCOMPARE(m_engine->get_boxListByKistSM(list), 0);
        QVERIFY(list.isEmpty());

        QVERIFY(makeBoxes());
        // Creating a name that already exists fails.
        QVERIFY(m_engine->create_normalBoxByKistSM(QStringLiteral("p1")) < 0);

        QCOMPARE(m_engine->get_boxListByKistSM(list), 0);
        // The tool's list must equal the library's field for field and in the same order. "e1"
        // comes first, ahead of the plain box.
        QCOMPARE(describe(list), libraryList());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).strName, QStringLiteral("e1"));
        QCOMPARE(list.at(0).nEncrypted, 1);
        QCOMPARE(list.at(1).nEncrypted, 0);

        SBoxItem item;
        // Info looked up by name matches that box's entry in the list.
        QCOMPARE(m_engine->get_boxInfoByNameByKistSM(QStringLiteral("e1"), item), 0);
        QCOMPARE(describe({item}), describe({list.at(0)}));
    }

    void lockVerifyUnlock()
    {
        QVERIFY(makeBoxes());
        // A lock done through the tool is observed through the library, whose nMounted drops to 0.
        QCOMPARE(m_engine->umount_encryptedBoxByKistSM(QStringLiteral("e1")), 0);
        SBoxItem item;
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("e1"), item), 0);
        QCOMPARE(item.nMounted, 0);

        // Passphrases can be checked while the box is locked. A wrong one neither verifies nor
        // mounts, and the right one mounts.
        QVERIFY(m_engine->verify_boxPassphraseByKistSM(QStringLiteral("e1"), Pass));
        QVERIFY(!m_engine->verify_boxPassphraseByKistSM(QStringLiteral("e1"), Wrong));
        QVERIFY(m_engine->mount_ecnryptedBoxByKistSM(QStringLiteral("e1"), Wrong) < 0);
        QCOMPARE(m_engine->mount_ecnryptedBoxByKistSM(QStringLiteral("e1"), Pass), 0);
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("e1"), item), 0);
        QCOMPARE(item.nMounted, 1);
    }

    void failuresMatchTheLibrary()
    {
        QVERIFY(makeBoxes());
        // Exit status n comes back as -n, the library's own number.
        const int viaTool = m_engine->umount_encryptedBoxByKistSM(QStringLiteral("nothing"));
        QVERIFY(viaTool < 0);
        // For the same failing call, the tool's code equals the library's. Renaming onto the
        // existing "e1" is compared the same way.
        QCOMPARE(viaTool, m_engine->umount_encryptedBox(QStringLiteral("nothing")));
        QCOMPARE(m_engine->change_boxNameByKistSM(QStringLiteral("p1"), QStringLiteral("e1")),
                 m_engine->change_boxName(QStringLiteral("p1"), QStringLiteral("e1")));
    }

    void passwords()
    {
        QString key;
        // The global key is made before the boxes, so the reset by key further down has a key to
        // use.
        QCOMPARE(m_engine->create_GlobalKeyByKistSM(key), 0);
        QVERIFY(makeBoxes());
        const QString second = QStringLiteral("S3cond_pass");
        const QString third = QStringLiteral("Th1rd-pass");
        // A wrong old passphrase is refused. The right one changes it, and the library confirms
        // the change.
        QVERIFY(m_engine->change_boxPasswdByKistSM(QStringLiteral("e1"), Wrong, second) < 0);
        QCOMPARE(m_engine->change_boxPasswdByKistSM(QStringLiteral("e1"), Pass, second), 0);
        QVERIFY(m_engine->verify_boxPassphrase(QStringLiteral("e1"), second));

        // A key with one extra character is refused. The real key resets the passphrase without
        // the old one, and the previous passphrase stops working.
        QVERIFY(m_engine->change_boxPasswdUseKistSMByGlobalKey(QStringLiteral("e1"), key + QLatin1Char('x'), third) < 0);
        QCOMPARE(m_engine->change_boxPasswdUseKistSMByGlobalKey(QStringLiteral("e1"), key, third), 0);
        QVERIFY(m_engine->verify_boxPassphrase(QStringLiteral("e1"), third));
        QVERIFY(!m_engine->verify_boxPassphrase(QStringLiteral("e1"), second));
        QCOMPARE(m_engine->change_boxPasswdByKistSM(QStringLiteral("e1"), third, Pass), 0);
    }

    void renameAndDelete()
    {
        QVERIFY(makeBoxes());
        // A plain box renames without a passphrase. An encrypted one needs the right passphrase,
        // and a refused rename leaves "e1" in place.
        QCOMPARE(m_engine->change_boxNameByKistSM(QStringLiteral("p1"), QStringLiteral("p2")), 0);
        QVERIFY(m_engine->change_boxNameByKistSM(QStringLiteral("e1"), QStringLiteral("e2"), Wrong) < 0);
        QVERIFY(m_engine->is_boxExist(QStringLiteral("e1")));
        QCOMPARE(m_engine->change_boxNameByKistSM(QStringLiteral("e1"), QStringLiteral("e2"), Pass), 0);
        QVERIFY(m_engine->is_boxExist(QStringLiteral("e2")));

        // Deleting an encrypted box needs its passphrase and a plain one needs none. Deleting the
        // same box twice fails the second time.
        QVERIFY(m_engine->delete_boxByKistSM(QStringLiteral("e2"), Wrong) < 0);
        QVERIFY(m_engine->is_boxExist(QStringLiteral("e2")));
        QCOMPARE(m_engine->delete_boxByKistSM(QStringLiteral("e2"), Pass), 0);
        QCOMPARE(m_engine->delete_boxByKistSM(QStringLiteral("p2")), 0);
        QVERIFY(m_engine->delete_boxByKistSM(QStringLiteral("p2")) < 0);

        QList<SBoxItem> list;
        // Both back ends agree that nothing is left.
        QCOMPARE(m_engine->get_boxListByKistSM(list), 0);
        QVERIFY(list.isEmpty());
        QCOMPARE(libraryList(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestEngineKistsmReal)
#include "tst_engine_kistsm_real.moc"
