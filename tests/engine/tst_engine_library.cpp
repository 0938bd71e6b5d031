// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "Engine.h"
#include "ScratchHome.h"
#include "TestEnv.h"

#include <memory>

using Box::CEngine;
using Box::SBoxItem;

namespace {

// Passphrase every "secret" box is created with.
const QString Pass = QStringLiteral("Passw0rd~1");

// Gives "name|encrypted|mounted|spare" and leaves out the path and strExtra, which depend on HOME
// and on the account. A default item gives "|0|0|".
QString describe(const SBoxItem &i)
{
    return QStringLiteral("%1|%2|%3|%4").arg(i.strName).arg(i.nEncrypted).arg(i.nMounted).arg(i.strSpare);
}

// True only when the file opened, was truncated, and every byte was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Gives "<unreadable>" when the file cannot be opened, so a comparison fails with a visible value
// instead of matching empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The library back end on real boxes of the stand-in libkistadm, as the
// non-root test account. Each function starts in a throwaway HOME of its own
// and makes the boxes it needs.
class TestEngineLibrary : public QObject
{
    Q_OBJECT
    CEngine *m_engine = nullptr;
    // Set in initTestCase from get_enable before init_box runs. It starts true, so
    // initialisation's check that it was false passes only on a real reading.
    bool m_enabledBeforeInit = true;
    // init_box's result, kept for initialisation to check. It starts at 1, which equals neither 0
    // nor -233.
    int m_initResult = 1;
    std::unique_ptr<ScratchHome> m_home;

    // Every box in describe's form, or the single entry "<failed>" if listing fails.
    QStringList names()
    {
        QList<SBoxItem> list;
        if (m_engine->get_boxList(list) != 0)
            return {QStringLiteral("<failed>")};
        QStringList out;
        for (const SBoxItem &i : list)
            out << describe(i);
        return out;
    }

    // "plain", and "secret" unlocked with Pass.
    bool makeBoxes()
    {
        return m_engine->create_normalBox(QStringLiteral("plain")) == 0
               && m_engine->create_encryptBox(QStringLiteral("secret"), Pass) == 0;
    }

private Q_SLOTS:
    // Needs no box support: the engine exists once libvaultry is loaded.
    void engineAnnouncesItselfOnLoad()
    {
        // Runs this same binary with -functions, which lists the test functions without running
        // them. The child's output therefore shows only what happens on load: the announcement
        // must be the first line, and must appear exactly once.
        QProcess self;
        self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        QVERIFY(self.waitForFinished(30000));
        const QByteArray out = self.readAllStandardOutput();
        QVERIFY2(out.startsWith("box_init() was canceled on 29th, Oct\n"), out.constData());
        QCOMPARE(out.count("box_init() was canceled"), 1);
        // getInstance gives a non-null pointer, and the same one on every call.
        QVERIFY(CEngine::getInstance());
        QCOMPARE(CEngine::getInstance(), CEngine::getInstance());
    }

    void initTestCase()
    {
        // The order matters: get_enable is read before init_box, so the state from before
        // initialisation is what gets recorded.
        m_engine = CEngine::getInstance();
        m_enabledBeforeInit = m_engine->get_enable();
        m_initResult = m_engine->init_box();
    }

    void init()
    {
        m_home = std::make_unique<ScratchHome>();
        QVERIFY(m_home->isValid());
        // As root, only initialisation and engineAnnouncesItselfOnLoad go on. Every other function
        // is skipped after its scratch HOME has been made.
        if (TestEnv::isRoot() && QLatin1String(QTest::currentTestFunction()) != QLatin1String("initialisation")
            && QLatin1String(QTest::currentTestFunction()) != QLatin1String("engineAnnouncesItselfOnLoad"))
            QSKIP("boxes need the non-root test account");
    }

    void cleanup() { m_home.reset(); }

    void initialisation()
    {
        // The engine reports itself disabled until init_box succeeds.
        QVERIFY(!m_enabledBeforeInit);
        if (TestEnv::isRoot()) {
            // The library refuses root; the engine passes that on.
            QCOMPARE(m_initResult, -233);
            // After a refused init the engine stays disabled.
            QVERIFY(!m_engine->get_enable());
            QSKIP("boxes need the non-root test account");
        }
        QCOMPARE(m_initResult, 0);
        QVERIFY(m_engine->get_enable());
    }

    void emptyList()
    {
        QList<SBoxItem> list;
        // A fresh HOME lists no boxes, with success as 0.
        QCOMPARE(m_engine->get_boxList(list), 0);
        QVERIFY(list.isEmpty());
    }

    void globalKey()
    {
        // A fresh HOME has no global key, so verify rejects any text.
        QVERIFY(!m_engine->box_GlobalKeyExist());
        QVERIFY(!m_engine->verify_GlobalKey(QStringLiteral("anything")));

        QString key;
        QCOMPARE(m_engine->create_GlobalKey(key), 0);
        QVERIFY(!key.isEmpty());
        QCOMPARE(key, key.trimmed());
        QVERIFY(m_engine->box_GlobalKeyExist());
        QVERIFY(m_engine->verify_GlobalKey(key));
        // Verification is exact: one appended character is rejected.
        QVERIFY(!m_engine->verify_GlobalKey(key + QLatin1Char('x')));

        // A second key is refused; the caller's text stays as it was.
        QString again = QStringLiteral("unchanged");
        QCOMPARE(m_engine->create_GlobalKey(again), -1);
        QCOMPARE(again, QStringLiteral("unchanged"));
        // The key made first still verifies after the refused second attempt.
        QVERIFY(m_engine->verify_GlobalKey(key));
    }

    void createAndRead()
    {
        QVERIFY(makeBoxes());
        // A duplicate name is refused, and so is a name containing '/'.
        QVERIFY(m_engine->create_normalBox(QStringLiteral("plain")) < 0);
        QVERIFY(m_engine->create_normalBox(QStringLiteral("a/b")) < 0);

        // The list is filled beforehand with one default item. The checks below expect three
        // entries with that item still at index 0, so get_boxList adds the two boxes after what
        // the caller passed instead of replacing it.
        QList<SBoxItem> list{SBoxItem()};
        QCOMPARE(m_engine->get_boxList(list), 0);
        QCOMPARE(list.size(), 3);
        QCOMPARE(describe(list.at(0)), QStringLiteral("|0|0|"));
        for (int i = 1; i < 3; ++i) {
            // Each box carries the running account in strExtra, has a strPath that is an existing
            // directory, and has an empty strSpare.
            QCOMPARE(list.at(i).strExtra, TestEnv::runUser());
            QVERIFY(QFileInfo(list.at(i).strPath).isDir());
            QVERIFY(list.at(i).strSpare.isEmpty());
        }
        // "plain" is neither encrypted nor mounted. "secret" was created unlocked, so it reads
        // 1|1.
        QCOMPARE(names(), QStringList({"plain|0|0|", "secret|1|1|"}));

        SBoxItem item;
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("secret"), item), 0);
        QCOMPARE(describe(item), QStringLiteral("secret|1|1|"));
        // The lookup by name reports the same path as the list entry.
        QCOMPARE(item.strPath, list.at(2).strPath);
        QCOMPARE(item.strExtra, TestEnv::runUser());
        QVERIFY(m_engine->is_boxExist(QStringLiteral("plain")));
        QVERIFY(!m_engine->is_boxExist(QStringLiteral("nothing")));
    }

    void failedInfoLeavesTheItem()
    {
        // A failed lookup must leave every field of item as the caller set it.
        SBoxItem item;
        item.strName = QStringLiteral("kept");
        item.strPath = QStringLiteral("/kept");
        item.nEncrypted = 1;
        QVERIFY(m_engine->get_boxInfoByName(QStringLiteral("nothing"), item) < 0);
        QCOMPARE(item.strName, QStringLiteral("kept"));
        QCOMPARE(item.strPath, QStringLiteral("/kept"));
        QCOMPARE(item.nEncrypted, 1);
    }

    void lockVerifyUnlock()
    {
        QVERIFY(makeBoxes());
        SBoxItem item;
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("secret"), item), 0);
        // A file written inside the unlocked box is used to show what locking does to its
        // contents.
        const QString file = item.strPath + QStringLiteral("/note.txt");
        QVERIFY(writeFile(file, "kept across a lock"));

        QCOMPARE(m_engine->umount_encryptedBox(QStringLiteral("secret")), 0);
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("secret"), item), 0);
        QCOMPARE(item.nMounted, 0);
        // Once the box is locked, the file is gone from the box's path.
        QVERIFY(!QFileInfo::exists(file));

        QVERIFY(m_engine->verify_boxPassphrase(QStringLiteral("secret"), Pass));
        QVERIFY(!m_engine->verify_boxPassphrase(QStringLiteral("secret"), QStringLiteral("Wrong~pass1")));
        // A wrong passphrase fails to mount, and the box stays locked.
        QVERIFY(m_engine->mount_ecnryptedBox(QStringLiteral("secret"), QStringLiteral("Wrong~pass1")) < 0);
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("secret"), item), 0);
        QCOMPARE(item.nMounted, 0);

        QCOMPARE(m_engine->mount_ecnryptedBox(QStringLiteral("secret"), Pass), 0);
        QCOMPARE(m_engine->get_boxInfoByName(QStringLiteral("secret"), item), 0);
        QCOMPARE(item.nMounted, 1);
        // After unlocking with Pass, the file is back with its content intact.
        QCOMPARE(readFile(file), QByteArray("kept across a lock"));
        // Locking a plain box is refused.
        QVERIFY(m_engine->umount_encryptedBox(QStringLiteral("plain")) < 0);
    }

    void changePassword()
    {
        QVERIFY(makeBoxes());
        const QString newer = QStringLiteral("N3w-pass_2");
        // A refused change leaves Pass valid.
        QVERIFY(m_engine->change_boxPasswd(QStringLiteral("secret"), QStringLiteral("Wrong~pass1"), newer) < 0);
        QVERIFY(m_engine->verify_boxPassphrase(QStringLiteral("secret"), Pass));

        QCOMPARE(m_engine->change_boxPasswd(QStringLiteral("secret"), Pass, newer), 0);
        QVERIFY(m_engine->verify_boxPassphrase(QStringLiteral("secret"), newer));
        // After the change only the new passphrase verifies.
        QVERIFY(!m_engine->verify_boxPassphrase(QStringLiteral("secret"), Pass));
    }

    void resetWithGlobalKey()
    {
        QString key;
        QCOMPARE(m_engine->create_GlobalKey(key), 0);
        QVERIFY(makeBoxes());
        const QString reset = QStringLiteral("R3set*pass");
        // A key with one extra character is refused, and the reset passphrase is not applied.
        QVERIFY(m_engine->change_boxPasswdByGlobalKey(QStringLiteral("secret"), key + QLatin1Char('x'), reset) < 0);
        QVERIFY(!m_engine->verify_boxPassphrase(QStringLiteral("secret"), reset));

        QCOMPARE(m_engine->change_boxPasswdByGlobalKey(QStringLiteral("secret"), key, reset), 0);
        QVERIFY(m_engine->verify_boxPassphrase(QStringLiteral("secret"), reset));
        // Locking and then unlocking with the reset passphrase shows it actually opens the box,
        // beyond merely verifying.
        QCOMPARE(m_engine->umount_encryptedBox(QStringLiteral("secret")), 0);
        QCOMPARE(m_engine->mount_ecnryptedBox(QStringLiteral("secret"), reset), 0);
    }

    void rename()
    {
        QVERIFY(makeBoxes());
        QCOMPARE(m_engine->change_boxName(QStringLiteral("plain"), QStringLiteral("plain2")), 0);
        // Renaming onto an existing name fails, and so does renaming a missing box. The list then
        // shows "plain2" and an unchanged "secret".
        QVERIFY(m_engine->change_boxName(QStringLiteral("plain2"), QStringLiteral("secret")) < 0);
        QVERIFY(m_engine->change_boxName(QStringLiteral("nothing"), QStringLiteral("other")) < 0);
        QCOMPARE(names(), QStringList({"plain2|0|0|", "secret|1|1|"}));
    }

    void remove()
    {
        QVERIFY(makeBoxes());
        QCOMPARE(m_engine->delete_box(QStringLiteral("plain")), 0);
        // Deleting the same box again fails. "secret" is locked first and then deleted.
        QVERIFY(m_engine->delete_box(QStringLiteral("plain")) < 0);
        QCOMPARE(m_engine->umount_encryptedBox(QStringLiteral("secret")), 0);
        QCOMPARE(m_engine->delete_box(QStringLiteral("secret")), 0);
        QVERIFY(!m_engine->is_boxExist(QStringLiteral("secret")));
        QCOMPARE(names(), QStringList());
    }

    void libraryRefusingEverything()
    {
        // The box is made before the library is disabled, so the later refused delete concerns the
        // refusal and not a missing box.
        QVERIFY(m_engine->create_normalBox(QStringLiteral("survivor")) == 0);
        // With KISTADM_DISABLE set, the library refuses the calls below.
        qputenv("KISTADM_DISABLE", "1");
        SBoxItem kept;
        kept.strName = QStringLiteral("kept");
        QList<SBoxItem> list{kept};
        // A refused listing returns -1 and keeps the caller's single entry untouched.
        QCOMPARE(m_engine->get_boxList(list), -1);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).strName, QStringLiteral("kept"));
        QVERIFY(!m_engine->get_enable());
        QString key = QStringLiteral("unchanged");
        // A refused key creation returns -1 and leaves the caller's text unchanged.
        QCOMPARE(m_engine->create_GlobalKey(key), -1);
        QCOMPARE(key, QStringLiteral("unchanged"));
        QVERIFY(m_engine->delete_box(QStringLiteral("survivor")) < 0);
        // The variable is unset before is_boxExist, so that check runs with the library working
        // again and sees that the box survived the refused delete.
        qunsetenv("KISTADM_DISABLE");
        QVERIFY(m_engine->is_boxExist(QStringLiteral("survivor")));
    }
};

QTEST_GUILESS_MAIN(TestEngineLibrary)
#include "tst_engine_library.moc"
