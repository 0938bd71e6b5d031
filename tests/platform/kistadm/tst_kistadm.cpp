// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in box library through its C interface, as the desktop user.
#include "KistTestHome.h"
#include "kistadm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// What failures() does to provoke its refusal.
enum class FailOp {
    // Each value picks one branch in failures(). The Null variants pass nullptr for one pointer
    // argument, and MountLength passes arg2, read as an integer, as the length.
    Create, CreateEncrypted, Info, InfoNull, Delete, Rename, RenameNull, Mount, MountNull, MountLength, Umount,
    Change, Reset, ResetWithKey, KeyTwice, KeySmall, KeyNull, ListSelector, ListNull,
};
Q_DECLARE_METATYPE(FailOp)

namespace {

// The default passphrase for createEncrypted() and for most mount() calls.
const QByteArray kPass = "Secret-1";

int mount(const char *name, const QByteArray &pass)
{
    // The length is the QByteArray's size, so the terminating NUL is never counted.
    return box_crypto_mount(name, pass.constData(), pass.size());
}

int createEncrypted(const char *name, const QByteArray &pass = kPass)
{
    return box_crypto_create(name, pass.constData(), pass.size());
}

unsigned char flagsOf(const char *name)
{
    box_info info;
    // Filling the record with 0xAB first means a flag byte the call leaves untouched cannot pass
    // as zero; on error 0xFF is returned, which does not equal any flag value the tests compare
    // with.
    memset(&info, 0xAB, sizeof info);
    if (box_get_info(name, &info) != 0)
        return 0xFF;
    return info.flags[0];
}

QByteArray createKey()
{
    // The key is read back as a C string, so it must be NUL-terminated within the 128 bytes; a
    // nonzero return gives an empty array.
    char key[128];
    int len = sizeof key;
    if (box_create_global_key(key, &len) != 0)
        return QByteArray();
    return QByteArray(key);
}

// The kernel's form of a POSIX ACL: owner, one named user, owning group,
// mask, others. What setfacl would write, without needing it installed.
QByteArray aclBlob(uid_t namedUser, int userPerm, int groupPerm, int otherPerm)
{
    QByteArray b;
    // put appends v low byte first, using `bytes` bytes: put(0x0102, 2) appends 0x02 then 0x01.
    auto put = [&b](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    // Each entry takes 8 bytes (2 for the tag, 2 for the permission, 4 for the id), so the blob is
    // 4 + 5 * 8 = 44 bytes. The mask is userPerm | groupPerm, so it never narrows the named user
    // or the group, e.g. 6 | 4 = 6.
    const struct {
        quint16 tag;
        int perm;
        quint32 id;
    } entries[] = { { 0x01, 7, 0xFFFFFFFF }, { 0x02, userPerm, namedUser }, { 0x04, groupPerm, 0xFFFFFFFF },
                    { 0x10, userPerm | groupPerm, 0xFFFFFFFF }, { 0x20, otherPerm, 0xFFFFFFFF } };
    for (const auto &e : entries) {
        put(e.tag, 2);
        put(quint32(e.perm), 2);
        put(e.id, 4);
    }
    return b;
}

bool setAttr(const QString &path, const char *name, const QByteArray &value)
{
    // lsetxattr acts on a symlink itself rather than its target; flags 0 creates or replaces the
    // attribute. The warning includes errno, so a file system without attribute support shows why.
    const int rc = lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0);
    if (rc != 0)
        qWarning("setxattr %s on %s: %s", name, qPrintable(path), strerror(errno));
    return rc == 0;
}

// Every attribute of every entry below `dir`, ACLs included.
QMap<QString, QByteArray> attributes(const QString &dir)
{
    // Keys are "relative path attribute name"; values are the raw bytes, so a binary value is
    // compared exactly.
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray p = QFile::encodeName(path);
        char names[4096];
        const ssize_t n = llistxattr(p.constData(), names, sizeof names);
        // llistxattr returns names packed one after another, each ending in NUL; pos moves past
        // each name and its NUL. A negative n skips the loop.
        for (ssize_t pos = 0; pos < n; pos += ssize_t(strlen(names + pos)) + 1) {
            char value[4096];
            const ssize_t len = lgetxattr(p.constData(), names + pos, value, sizeof value);
            // A failed lgetxattr (negative len) is stored as an empty value rather than skipped.
            out.insert(path.mid(dir.size() + 1) + " " + (names + pos), QByteArray(value, int(qMax<ssize_t>(len, 0))));
        }
    }
    return out;
}

} // namespace

class TestKistadm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void initAndEnabled();
    void disableSwitch();
    void errorTexts();
    void names_data();
    void names();
    void flagsThroughLifecycle_data();
    void flagsThroughLifecycle();
    void failures_data();
    void failures();
    void listAndDestroy();
    void readersDoNotWaitForTheLock();
    void contentSurvivesLockAndUnlock();
    void tamperedSealIsRefused_data();
    void tamperedSealIsRefused();
    void strayEntriesAreKept();
    void passphraseChangeAndReset();
    void globalKeyAddedToOlderBoxes();
    void renameKeepsSealedData();
    void deleteInEveryState_data();
    void deleteInEveryState();
    void noSecretIsStored();
    void failedWritesChangeNothing();
    void interruptedChangesAreRepaired_data();
    void interruptedChangesAreRepaired();
    void symlinkedBoxFolderIsLeftAlone_data();
    void symlinkedBoxFolderIsLeftAlone();
    void namesInsideTheBoxAreFree();
    void secretsAreReadExactly_data();
    void oneDamagedRecordFileLosesNothing_data();
    void firstFormatBoxesAreKeptAndUpgraded();
    void forgedRecordsAndArchivesAreRefused_data();
    void forgedRecordsAndArchivesAreRefused();
    void passphraseKeysAreMemoryHard();
    void oneDamagedRecordFileLosesNothing();
    void secretsAreReadExactly();
    void attributesAndHolesComeBack();

private:
    // Replaced before each test function and each data row by init() and dropped by cleanup(), so
    // no row sees another row's boxes, records or key.
    std::unique_ptr<KistTestHome> m_home;
};

void TestKistadm::initTestCase()
{
    // Skipping here skips the whole test case, since the library refuses root.
    if (geteuid() == 0)
        QSKIP("runs as the desktop user; root is refused by design");
}

void TestKistadm::init()
{
    // A fresh KistTestHome per row points HOME at a new empty folder; cleanup() destroys it, which
    // puts the old environment back.
    m_home.reset(new KistTestHome);
    QVERIFY(m_home->isValid());
}

void TestKistadm::cleanup()
{
    m_home.reset();
}

void TestKistadm::initAndEnabled()
{
    QVERIFY(box_enabled() != 0);
    QCOMPARE(box_init(), 0);
}

void TestKistadm::disableSwitch()
{
    // While the variable is set, box_enabled() reports 0, box_err(0) names the variable and a
    // create is refused without making a folder. Creating the same name after it is unset
    // succeeds, so the refusal left nothing behind.
    qputenv("KISTADM_DISABLE", "1");
    QCOMPARE(box_enabled(), 0);
    QVERIFY(QByteArray(box_err(0)).contains("KISTADM_DISABLE"));
    QVERIFY(box_create("off") < 0);
    QVERIFY(!QFileInfo::exists(m_home->boxDir("off")));
    qunsetenv("KISTADM_DISABLE");
    QVERIFY(box_enabled() != 0);
    QCOMPARE(box_create("off"), 0);
}

void TestKistadm::errorTexts()
{
    // A code far outside the range serves as the generic text every real code must differ from.
    const QByteArray generic = box_err(99999);
    QVERIFY(!generic.isEmpty());
    // Every number the library hands out has its own text, both signs alike.
    for (int n = 1; n <= 27; ++n) {
        if (n == 9 || n == 10)
            continue; // not handed out
        QVERIFY2(QByteArray(box_err(n)) != generic, QByteArray::number(n).constData());
        QCOMPARE(QByteArray(box_err(-n)), QByteArray(box_err(n)));
    }
    QVERIFY(QByteArray(box_err(BOX_ERR_ROOT)) != generic);
    QCOMPARE(QByteArray(box_err(-12345)), generic);
}

void TestKistadm::names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("pathOnly"); // well-formed, but ~/.box/<name> would not fit

    QTest::newRow("plain ascii") << QByteArray("Box_1") << false << true << false;
    QTest::newRow("chinese") << QByteArray("保险箱") << false << true << false;
    QTest::newRow("null") << QByteArray() << true << false << false;
    QTest::newRow("empty") << QByteArray("") << false << false << false;
    // 256 bytes is refused as a name; 255 bytes is a valid name whose full path would not fit,
    // which the pathOnly column marks.
    QTest::newRow("256 bytes") << QByteArray(256, 'x') << false << false << false;
    QTest::newRow("255 bytes, path too long") << QByteArray(255, 'x') << false << false << true;
    QTest::newRow("slash") << QByteArray("a/b") << false << false << false;
    QTest::newRow("dot dot") << QByteArray("..") << false << false << false;
    QTest::newRow("holds dot dot") << QByteArray("a..b") << false << false << false;
    QTest::newRow("dot") << QByteArray(".") << false << false << false;
    QTest::newRow("hidden") << QByteArray(".hidden") << false << false << false;
    QTest::newRow("bar breaks kistsm output") << QByteArray("a|b") << false << false << false;
    QTest::newRow("newline") << QByteArray("a\nb") << false << false << false;
    QTest::newRow("invalid utf-8") << QByteArray("bad\xff") << false << false << false;
    QTest::newRow("overlong utf-8 slash") << QByteArray("a\xc0\xaf") << false << false << false;
    QTest::newRow("utf-8 surrogate") << QByteArray("\xed\xa0\x80") << false << false << false;
    QTest::newRow("truncated utf-8") << QByteArray("\xe4\xbf") << false << false << false;
}

void TestKistadm::names()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, isNull);
    QFETCH(bool, valid);
    QFETCH(bool, pathOnly);
    // The null row passes a real nullptr rather than an empty string, which has its own row.
    const char *n = isNull ? nullptr : name.constData();
    box_info info;

    const int created = box_create(n);
    // A valid name must survive create, info, a rename away and back, and delete, and info must
    // report the name byte for byte.
    if (valid) {
        QCOMPARE(created, 0);
        QCOMPARE(box_get_info(n, &info), 0);
        QCOMPARE(QByteArray(info.name), name);
        QCOMPARE(box_change_name(n, "renamed"), 0);
        QCOMPARE(box_change_name("renamed", n), 0);
        QCOMPARE(box_delete(n), 0);
        return;
    }
    QVERIFY(created < 0);
    // For a name that only fails on its path, creating an encrypted box and renaming onto it fail
    // with the same code as box_create, and no box of that name exists afterwards.
    if (pathOnly) {
        QCOMPARE(createEncrypted(n), created);
        QCOMPARE(box_create("other"), 0);
        QCOMPARE(box_change_name("other", n), created);
        QCOMPARE(box_get_info(n, &info), BOX_ERR_NOT_FOUND);
        return;
    }
    // Every function that takes a name refuses it the same way.
    QCOMPARE(box_get_info(n, &info), created);
    QCOMPARE(createEncrypted(n), created);
    QCOMPARE(box_delete(n), created);
    QCOMPARE(mount(n, kPass), created);
    QCOMPARE(box_crypto_umount(n), created);
    QCOMPARE(box_change_name(n, "other"), created);
    // "other" is created so renaming a valid box to the bad name is tried as well.
    QCOMPARE(box_create("other"), 0);
    QCOMPARE(box_change_name("other", n), created);
    // The passphrase check reports a plain false instead of an error code.
    QVERIFY(!box_crypto_verify_passphrase(n, kPass.constData(), kPass.size()));
    // Nothing escaped into the home or beside it.
    QCOMPARE(QDir(m_home->home() + "/.box").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList { "other" });
}

void TestKistadm::flagsThroughLifecycle_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("encrypted") << true;
}

void TestKistadm::flagsThroughLifecycle()
{
    QFETCH(bool, encrypted);
    QCOMPARE(encrypted ? createEncrypted("b") : box_create("b"), 0);

    box_info info;
    // Every byte is set to 0xAB first, so the loop below proves that each flag byte after the
    // first is really written as zero.
    memset(&info, 0xAB, sizeof info);
    QCOMPARE(box_get_info("b", &info), 0);
    QCOMPARE(QByteArray(info.name), QByteArray("b"));
    QCOMPARE(QString::fromUtf8(info.path), m_home->boxDir("b"));
    // owner must be the login name of the effective user.
    QCOMPARE(QByteArray(info.owner), QByteArray(getpwuid(geteuid())->pw_name));
    for (int i = 1; i < BOX_FLAGS_SIZE; ++i)
        QCOMPARE(int(info.flags[i]), 0);
    // A new encrypted box starts out unlocked: ENCRYPTED | UNLOCKED; a plain box has no flags.
    QCOMPARE(int(info.flags[0]), encrypted ? BOX_FLAG_ENCRYPTED | BOX_FLAG_UNLOCKED : 0);
    // The box folder, ~/.box and the data folder are all private to the owner: 0700.
    QCOMPARE(KistTestHome::mode(m_home->boxDir("b")), 0700);
    QCOMPARE(KistTestHome::mode(m_home->home() + "/.box"), 0700);
    QCOMPARE(KistTestHome::mode(m_home->dataDir()), 0700);

    if (!encrypted) {
        QCOMPARE(box_crypto_umount("b"), BOX_ERR_NOT_ENCRYPTED);
        QCOMPARE(mount("b", kPass), BOX_ERR_NOT_ENCRYPTED);
        return;
    }
    // Locking clears UNLOCKED, makes the folder read-only (0500) and leaves exactly one sealed
    // file; unlocking reverses all three and removes the sealed file.
    QCOMPARE(box_crypto_umount("b"), 0);
    QCOMPARE(int(flagsOf("b")), BOX_FLAG_ENCRYPTED);
    QCOMPARE(KistTestHome::mode(m_home->boxDir("b")), 0500);
    QCOMPARE(m_home->sealedFiles().size(), 1);
    QCOMPARE(box_crypto_umount("b"), 0); // locking a locked box changes nothing
    QCOMPARE(mount("b", kPass), 0);
    QCOMPARE(int(flagsOf("b")), BOX_FLAG_ENCRYPTED | BOX_FLAG_UNLOCKED);
    QCOMPARE(KistTestHome::mode(m_home->boxDir("b")), 0700);
    QVERIFY(m_home->sealedFiles().isEmpty());
    // Unlocking a box that is already unlocked also returns 0.
    QCOMPARE(mount("b", kPass), 0);
}

void TestKistadm::failures_data()
{
    // op, box, argument, second argument, expected result
    QTest::addColumn<FailOp>("op");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<QByteArray>("arg2");
    QTest::addColumn<int>("expected");

    QTest::newRow("create taken") << FailOp::Create << QByteArray("plain") << QByteArray() << QByteArray() << BOX_ERR_EXISTS;
    // "squatter" is a regular file that failures() writes at ~/.box/squatter: no box uses the
    // name, but its path is taken.
    QTest::newRow("create over a file") << FailOp::Create << QByteArray("squatter") << QByteArray() << QByteArray() << BOX_ERR_PATH_IN_USE;
    QTest::newRow("info missing") << FailOp::Info << QByteArray("missing") << QByteArray() << QByteArray() << BOX_ERR_NOT_FOUND;
    QTest::newRow("info null record") << FailOp::InfoNull << QByteArray("plain") << QByteArray() << QByteArray() << BOX_ERR_INVALID_ARGUMENT;
    QTest::newRow("delete missing") << FailOp::Delete << QByteArray("missing") << QByteArray() << QByteArray() << BOX_ERR_NOT_FOUND;
    QTest::newRow("rename missing") << FailOp::Rename << QByteArray("missing") << QByteArray("x") << QByteArray() << BOX_ERR_NOT_FOUND;
    QTest::newRow("rename to taken") << FailOp::Rename << QByteArray("plain") << QByteArray("enc") << QByteArray() << BOX_ERR_EXISTS;
    QTest::newRow("rename over a file") << FailOp::Rename << QByteArray("plain") << QByteArray("squatter") << QByteArray() << BOX_ERR_PATH_IN_USE;
    QTest::newRow("rename to null") << FailOp::RenameNull << QByteArray("plain") << QByteArray() << QByteArray() << BOX_ERR_INVALID_ARGUMENT;
    QTest::newRow("mount plain") << FailOp::Mount << QByteArray("plain") << kPass << QByteArray() << BOX_ERR_NOT_ENCRYPTED;
    QTest::newRow("umount plain") << FailOp::Umount << QByteArray("plain") << QByteArray() << QByteArray() << BOX_ERR_NOT_ENCRYPTED;
    QTest::newRow("mount wrong") << FailOp::Mount << QByteArray("locked") << QByteArray("Wrong-1") << QByteArray() << BOX_ERR_WRONG_PASSPHRASE;
    QTest::newRow("mount prefix of passphrase") << FailOp::Mount << QByteArray("locked") << QByteArray("Secret-") << QByteArray() << BOX_ERR_WRONG_PASSPHRASE;
    QTest::newRow("mount empty") << FailOp::Mount << QByteArray("locked") << QByteArray("") << QByteArray() << BOX_ERR_WRONG_PASSPHRASE;
    QTest::newRow("mount null passphrase") << FailOp::MountNull << QByteArray("locked") << QByteArray() << QByteArray() << BOX_ERR_INVALID_ARGUMENT;
    // "20" claims more bytes than the 8-byte passphrase holds; "-3" is negative. Both are refused
    // before any passphrase check.
    QTest::newRow("mount length past text") << FailOp::MountLength << QByteArray("locked") << kPass << QByteArray("20") << BOX_ERR_INVALID_ARGUMENT;
    QTest::newRow("mount negative length") << FailOp::MountLength << QByteArray("locked") << kPass << QByteArray("-3") << BOX_ERR_INVALID_ARGUMENT;
    QTest::newRow("create empty passphrase") << FailOp::CreateEncrypted << QByteArray("newenc") << QByteArray("") << QByteArray() << BOX_ERR_BAD_PASSPHRASE;
    QTest::newRow("change wrong old") << FailOp::Change << QByteArray("enc") << QByteArray("Wrong-1") << QByteArray("New-pass1") << BOX_ERR_WRONG_PASSPHRASE;
    QTest::newRow("change empty new") << FailOp::Change << QByteArray("enc") << kPass << QByteArray("") << BOX_ERR_BAD_PASSPHRASE;
    QTest::newRow("change plain") << FailOp::Change << QByteArray("plain") << kPass << QByteArray("New-pass1") << BOX_ERR_NOT_ENCRYPTED;
    // Without any global key the reset fails as NO_GLOBAL_KEY; the next row creates a key but
    // passes a different one.
    QTest::newRow("reset without key") << FailOp::Reset << QByteArray("enc") << QByteArray("AAAA-BBBB") << QByteArray("New-pass1") << BOX_ERR_NO_GLOBAL_KEY;
    QTest::newRow("reset wrong key") << FailOp::ResetWithKey << QByteArray("enc") << QByteArray("AAAA-BBBB") << QByteArray("New-pass1") << BOX_ERR_WRONG_KEY;
    // An empty arg makes failures() use the key just created, but "enc" was made before that key
    // existed, so it holds no key wrap.
    QTest::newRow("reset box older than key") << FailOp::ResetWithKey << QByteArray("enc") << QByteArray() << QByteArray("New-pass1") << BOX_ERR_NO_KEY_WRAP;
    QTest::newRow("second global key") << FailOp::KeyTwice << QByteArray() << QByteArray() << QByteArray() << BOX_ERR_GLOBAL_KEY_EXISTS;
    // A 16-byte buffer is too small for the key; failures() also checks that no key was kept.
    QTest::newRow("key buffer too small") << FailOp::KeySmall << QByteArray() << QByteArray() << QByteArray() << BOX_ERR_BUFFER_TOO_SMALL;
    QTest::newRow("key null buffer") << FailOp::KeyNull << QByteArray() << QByteArray() << QByteArray() << BOX_ERR_INVALID_ARGUMENT;
    QTest::newRow("list unknown selector") << FailOp::ListSelector << QByteArray() << QByteArray() << QByteArray() << BOX_ERR_SELECTOR;
    QTest::newRow("list null head") << FailOp::ListNull << QByteArray() << QByteArray() << QByteArray() << BOX_ERR_INVALID_ARGUMENT;
}

void TestKistadm::failures()
{
    QFETCH(FailOp, op);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, arg);
    QFETCH(QByteArray, arg2);
    QFETCH(int, expected);

    // Every row starts from the same set: plain, an unlocked encrypted box, a locked one holding
    // kept.txt, and a file in the path of "squatter". The record list is saved to compare
    // afterwards.
    QCOMPARE(box_create("plain"), 0);
    QCOMPARE(createEncrypted("enc"), 0);
    QCOMPARE(createEncrypted("locked"), 0);
    QVERIFY(KistTestHome::writeFile(m_home->boxDir("locked") + "/kept.txt", "kept"));
    QCOMPARE(box_crypto_umount("locked"), 0);
    QVERIFY(KistTestHome::writeFile(m_home->boxDir("squatter"), "not a box"));
    const QStringList recordsBefore = m_home->recordFiles();

    const char *n = name.constData();
    box_info info;
    // rc starts at 1, a value no row expects, so a branch that fails to assign it cannot pass.
    int rc = 1;
    if (op == FailOp::Create) {
        rc = box_create(n);
    } else if (op == FailOp::CreateEncrypted) {
        rc = createEncrypted(n, arg);
    } else if (op == FailOp::Info) {
        rc = box_get_info(n, &info);
    } else if (op == FailOp::InfoNull) {
        rc = box_get_info(n, nullptr);
    } else if (op == FailOp::Delete) {
        rc = box_delete(n);
    } else if (op == FailOp::Rename) {
        rc = box_change_name(n, arg.constData());
    } else if (op == FailOp::RenameNull) {
        rc = box_change_name(n, nullptr);
    } else if (op == FailOp::Mount) {
        rc = mount(n, arg);
    } else if (op == FailOp::MountNull) {
        // A null passphrase with a nonzero length is refused as an invalid argument.
        rc = box_crypto_mount(n, nullptr, 8);
    } else if (op == FailOp::MountLength) {
        rc = box_crypto_mount(n, arg.constData(), arg2.toInt());
    } else if (op == FailOp::Umount) {
        rc = box_crypto_umount(n);
    } else if (op == FailOp::Change) {
        rc = box_crypto_change_passpharse(n, arg.constData(), arg.size(), arg2.constData(), arg2.size());
    } else if (op == FailOp::Reset) {
        rc = box_crypto_change_passpharse_by_global_key(n, arg.constData(), arg.size(), arg2.constData(), arg2.size());
    } else if (op == FailOp::ResetWithKey) {
        const QByteArray key = createKey();
        QVERIFY(!key.isEmpty());
        const QByteArray k = arg.isEmpty() ? key : arg;
        rc = box_crypto_change_passpharse_by_global_key(n, k.constData(), k.size(), arg2.constData(), arg2.size());
    } else if (op == FailOp::KeyTwice) {
        QVERIFY(!createKey().isEmpty());
        // The buffer is pre-filled, and after the refusal it must still read "untouched", so the
        // second create writes nothing into it.
        char key[128] = "untouched";
        int len = sizeof key;
        rc = box_create_global_key(key, &len);
        QCOMPARE(QByteArray(key), QByteArray("untouched"));
    } else if (op == FailOp::KeySmall) {
        char key[16];
        int len = sizeof key;
        rc = box_create_global_key(key, &len);
        // After the refusal no key may exist, so a too-small buffer creates nothing.
        QVERIFY(!box_global_key_is_exist());
    } else if (op == FailOp::KeyNull) {
        int len = 128;
        rc = box_create_global_key(nullptr, &len);
    } else if (op == FailOp::ListSelector || op == FailOp::ListNull) {
        // head is preset to a non-null address so the check below can tell that an unknown
        // selector writes nullptr; the null-head row keeps a valid selector and passes no
        // out-pointer.
        box_info_list *head = reinterpret_cast<box_info_list *>(&info);
        rc = box_get_list(op == FailOp::ListNull ? BOX_LIST_ALL : 0, op == FailOp::ListNull ? nullptr : &head);
        if (op == FailOp::ListSelector)
            QVERIFY(head == nullptr);
    }
    QCOMPARE(rc, expected);
    // Every code a refusal returns has its own text, not the generic one.
    QVERIFY(QByteArray(box_err(rc)) != QByteArray(box_err(99999)));

    // A refusal changes nothing: same boxes, same states, the locked box
    // still opens with its passphrase.
    QCOMPARE(m_home->recordFiles(), recordsBefore);
    QCOMPARE(int(flagsOf("plain")), 0);
    QCOMPARE(int(flagsOf("locked")), BOX_FLAG_ENCRYPTED);
    QVERIFY(box_crypto_verify_passphrase("enc", kPass.constData(), kPass.size()));
    QCOMPARE(mount("locked", kPass), 0);
    // kept.txt holds "kept", 4 bytes; it survived the lock and the unlock around the refused call.
    QCOMPARE(QFile(m_home->boxDir("locked") + "/kept.txt").size(), 4);
}

void TestKistadm::listAndDestroy()
{
    // head starts at a non-null value, so an empty home must write nullptr. Destroying a null list
    // returns 0.
    box_info_list *head = reinterpret_cast<box_info_list *>(0x1);
    QCOMPARE(box_get_list(BOX_LIST_ALL, &head), 0);
    QVERIFY(head == nullptr);
    QCOMPARE(box_info_list_destroy(nullptr), 0);

    QCOMPARE(box_create("zeta"), 0);
    QCOMPARE(createEncrypted("alpha"), 0);
    QCOMPARE(box_create("mid"), 0);
    // alpha is locked, so its flags are ENCRYPTED alone. The list comes back sorted by name even
    // though the boxes were created as zeta, alpha, mid.
    QCOMPARE(box_crypto_umount("alpha"), 0);
    QCOMPARE(box_get_list(BOX_LIST_ALL, &head), 0);
    QStringList names;
    QList<int> flags;
    for (box_info_list *n = head; n; n = n->next) {
        names << QString::fromUtf8(n->info.name);
        flags << n->info.flags[0];
    }
    QCOMPARE(box_info_list_destroy(head), 0);
    QCOMPARE(names, (QStringList { "alpha", "mid", "zeta" }));
    QCOMPARE(flags, (QList<int> { BOX_FLAG_ENCRYPTED, 0, 0 }));
}

void TestKistadm::readersDoNotWaitForTheLock()
{
    QCOMPARE(box_create("seen"), 0);
    // Another process in the middle of a long change holds the user lock.
    const QByteArray lockPath = QFile::encodeName(m_home->dataDir() + "/lock");
    // The lock file is opened without O_CREAT, so it must already exist after box_create. flock
    // locks the open file description, so the library's own opens of the same file conflict with
    // it even inside this process.
    const int fd = open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(flock(fd, LOCK_EX), 0);
    QElapsedTimer timer;
    timer.start();
    box_info_list *head = nullptr;
    QCOMPARE(box_get_list(BOX_LIST_ALL, &head), 0);
    QVERIFY(head && !head->next);
    box_info_list_destroy(head);
    box_info info;
    QCOMPARE(box_get_info("seen", &info), 0);
    QVERIFY(box_global_key_is_exist() == false);
    close(fd);
    // Listing, reading info and checking the key must all finish while the exclusive lock is held;
    // 5 s is the bound for "did not wait".
    QVERIFY2(timer.elapsed() < 5000, "a reader waited for the writer's lock");
}

void TestKistadm::contentSurvivesLockAndUnlock()
{
    QCOMPARE(createEncrypted("data"), 0);
    const QString dir = m_home->boxDir("data");
    KistTestHome::populate(dir, 3 * 1024 * 1024 + 17); // crosses sealed chunks
    // QVERIFY inside populate() only returns from populate(), so the test stops here if it failed.
    if (QTest::currentTestFailed())
        return;
    const auto before = KistTestHome::manifest(dir);
    // At least 15 entries shows populate() really built its tree before the round trip is
    // compared.
    QVERIFY(before.size() >= 15);

    QCOMPARE(box_crypto_umount("data"), 0);
    // A locked box leaves its folder empty and read-only; the content exists only in the sealed
    // file.
    QVERIFY(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    QCOMPARE(KistTestHome::mode(dir), 0500);
    // The sealed copy holds no plaintext.
    QFile sealed(m_home->dataDir() + "/sealed/" + m_home->sealedFiles().value(0));
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    const QByteArray blob = sealed.readAll();
    QVERIFY(!blob.contains("report report"));
    QVERIFY(!blob.contains("first file"));

    QCOMPARE(mount("data", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
    // A folder closed even to its owner kept its content.
    QCOMPARE(KistTestHome::mode(dir + "/closed"), 0);
    // closed is opened just to read its file and then set back to 0, so the next manifest still
    // matches before.
    QVERIFY(chmod(QFile::encodeName(dir + "/closed").constData(), 0700) == 0);
    QFile inner(dir + "/closed/inside.txt");
    QVERIFY(inner.open(QIODevice::ReadOnly));
    QCOMPARE(inner.readAll(), QByteArray("behind a closed door"));
    inner.close();
    QVERIFY(chmod(QFile::encodeName(dir + "/closed").constData(), 0) == 0);
    // And once more, after the restored tree was sealed again.
    QCOMPARE(box_crypto_umount("data"), 0);
    QCOMPARE(mount("data", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
}

void TestKistadm::tamperedSealIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<qint64>("offset"); // from the start, or from the end when negative
    QTest::newRow("magic") << "flip" << qint64(0);
    QTest::newRow("ephemeral key") << "flip" << qint64(20);
    QTest::newRow("first chunk data") << "flip" << qint64(44 + 5 + 700);
    QTest::newRow("chunk length") << "flip" << qint64(44 + 2);
    QTest::newRow("last tag byte") << "flip" << qint64(-1);
    QTest::newRow("cut short") << "truncate" << qint64(-40);
    QTest::newRow("final chunk dropped") << "truncate" << qint64(-1);
    QTest::newRow("trailing garbage") << "append" << qint64(0);
}

void TestKistadm::tamperedSealIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(qint64, offset);
    QCOMPARE(createEncrypted("t"), 0);
    const QString dir = m_home->boxDir("t");
    QVERIFY(KistTestHome::writeFile(dir + "/one.txt", QByteArray("one ").repeated(100)));
    QVERIFY(KistTestHome::writeFile(dir + "/big.bin", QByteArray(1536 * 1024, 'b')));
    const auto before = KistTestHome::manifest(dir);
    QCOMPARE(box_crypto_umount("t"), 0);

    QFile f(m_home->dataDir() + "/sealed/" + m_home->sealedFiles().value(0));
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray original = f.readAll();
    QByteArray bad = original;
    if (damage == "flip") {
        // A negative offset counts from the end: -1 is the last byte.
        const qint64 at = offset >= 0 ? offset : bad.size() + offset;
        bad[int(at)] = char(bad[int(at)] ^ 0x01);
    } else if (damage == "truncate") {
        // -1 keeps the header and the first, full chunk only.
        if (offset == -1)
            bad.truncate(44 + 5 + 1024 * 1024 + 16);
        else
            bad.chop(int(-offset));
        QVERIFY(bad.size() < original.size());
    } else {
        bad.append('x');
    }
    // The same QFile is rewritten in place: seek to the start, truncate, write the damaged bytes.
    QVERIFY(f.seek(0));
    QVERIFY(f.resize(0));
    QCOMPARE(f.write(bad), qint64(bad.size()));
    f.flush();

    QCOMPARE(mount("t", kPass), BOX_ERR_CORRUPT);
    // Still locked, still closed, nothing half restored, seal untouched.
    QCOMPARE(int(flagsOf("t")), BOX_FLAG_ENCRYPTED);
    QCOMPARE(KistTestHome::mode(dir), 0500);
    QVERIFY(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(f.seek(0));
    // The refused unlock left the damaged seal exactly as it was written.
    QCOMPARE(f.readAll(), bad);

    // Once the original bytes are put back, the unlock succeeds with the content intact, so the
    // damage alone caused the refusal.
    QVERIFY(f.seek(0));
    QVERIFY(f.resize(0));
    QCOMPARE(f.write(original), qint64(original.size()));
    f.close();
    QCOMPARE(mount("t", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
}

void TestKistadm::strayEntriesAreKept()
{
    QCOMPARE(createEncrypted("s"), 0);
    const QString dir = m_home->boxDir("s");
    QVERIFY(KistTestHome::writeFile(dir + "/a.txt", "restored"));
    QCOMPARE(box_crypto_umount("s"), 0);

    // Something wrote into the locked box anyway.
    QVERIFY(chmod(QFile::encodeName(dir).constData(), 0700) == 0);
    QVERIFY(KistTestHome::writeFile(dir + "/a.txt", "stray, same name"));
    QVERIFY(KistTestHome::writeFile(dir + "/note.txt", "stray"));
    QVERIFY(QDir(dir).mkdir("folder"));

    // On unlock, every stray entry is kept under its name plus ".found-while-locked"; a.txt holds
    // the sealed content and the stray a.txt survives under the suffixed name.
    QCOMPARE(mount("s", kPass), 0);
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(entries, (QStringList { "a.txt", "a.txt.found-while-locked", "folder.found-while-locked",
                                     "note.txt.found-while-locked" }));
    QFile restored(dir + "/a.txt");
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QCOMPARE(restored.readAll(), QByteArray("restored"));
    QFile stray(dir + "/a.txt.found-while-locked");
    QVERIFY(stray.open(QIODevice::ReadOnly));
    QCOMPARE(stray.readAll(), QByteArray("stray, same name"));
}

void TestKistadm::passphraseChangeAndReset()
{
    // Before any key exists: none is reported, reset is not available and no text verifies.
    QVERIFY(!box_global_key_is_exist());
    QVERIFY(!box_resetkey_status());
    QVERIFY(!box_verify_global_key("AAAA", 4));
    const QByteArray key = createKey();
    QVERIFY(!key.isEmpty());
    // The key must fit the 128-byte buffer with its NUL and consist of printable ASCII only.
    QVERIFY(key.size() < 128);
    for (char c : key)
        QVERIFY(c > 0x20 && c < 0x7F);
    QVERIFY(box_global_key_is_exist());
    QVERIFY(box_resetkey_status());
    QVERIFY(box_verify_global_key(key.constData(), key.size()));
    // A lower-cased copy with every '-' removed and a newline appended still verifies, so typing
    // differences do not matter.
    const QByteArray relaxed = key.toLower().replace('-', "") + "\n";
    QVERIFY(box_verify_global_key(relaxed.constData(), relaxed.size()));
    QByteArray wrong = key;
    // Only the first character is swapped, between 'A' and 'B', so wrong always differs from key.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    QVERIFY(!box_verify_global_key(wrong.constData(), wrong.size()));
    // A null pointer with a nonzero length is refused.
    QVERIFY(!box_verify_global_key(nullptr, 10));

    // This box is created after the key, so it holds a key wrap and can be reset; compare
    // globalKeyAddedToOlderBoxes.
    QCOMPARE(createEncrypted("p"), 0);
    QVERIFY(KistTestHome::writeFile(m_home->boxDir("p") + "/f", "kept through resets"));
    QCOMPARE(box_crypto_umount("p"), 0);

    const QByteArray second = "Second-2";
    // The passphrase can be changed while the box is locked.
    QCOMPARE(box_crypto_change_passpharse("p", kPass.constData(), kPass.size(), second.constData(), second.size()), 0);
    QVERIFY(!box_crypto_verify_passphrase("p", kPass.constData(), kPass.size()));
    QVERIFY(box_crypto_verify_passphrase("p", second.constData(), second.size()));

    const QByteArray third = "Third-3";
    // A wrong key is refused and leaves the current passphrase valid.
    QCOMPARE(box_crypto_change_passpharse_by_global_key("p", wrong.constData(), wrong.size(), third.constData(), third.size()), BOX_ERR_WRONG_KEY);
    QVERIFY(box_crypto_verify_passphrase("p", second.constData(), second.size()));
    QCOMPARE(box_crypto_change_passpharse_by_global_key("p", key.constData(), key.size(), third.constData(), third.size()), 0);
    QVERIFY(!box_crypto_verify_passphrase("p", second.constData(), second.size()));
    // After the reset the box opens with the new passphrase and its sealed file comes back
    // unchanged.
    QCOMPARE(mount("p", third), 0);
    QFile f(m_home->boxDir("p") + "/f");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("kept through resets"));
}

void TestKistadm::globalKeyAddedToOlderBoxes()
{
    QCOMPARE(createEncrypted("old"), 0);
    const QByteArray key = createKey();
    const QByteArray next = "Next-pass1";
    // The box predates the key, so a reset is refused until a passphrase unlock adds the wrap.
    QCOMPARE(box_crypto_change_passpharse_by_global_key("old", key.constData(), key.size(), next.constData(), next.size()), BOX_ERR_NO_KEY_WRAP);
    // Opening it once with the passphrase lets the key reach it.
    QCOMPARE(mount("old", kPass), 0);
    QCOMPARE(box_crypto_change_passpharse_by_global_key("old", key.constData(), key.size(), next.constData(), next.size()), 0);
    QVERIFY(box_crypto_verify_passphrase("old", next.constData(), next.size()));
}

void TestKistadm::renameKeepsSealedData()
{
    QCOMPARE(createEncrypted("before"), 0);
    QVERIFY(KistTestHome::writeFile(m_home->boxDir("before") + "/x", "x"));
    QCOMPARE(box_crypto_umount("before"), 0);
    // Renaming a locked box moves its folder with its 0500 mode; the old name is gone and the
    // sealed data opens under the new one.
    QCOMPARE(box_change_name("before", "after"), 0);
    QVERIFY(!QFileInfo::exists(m_home->boxDir("before")));
    QCOMPARE(KistTestHome::mode(m_home->boxDir("after")), 0500);
    box_info info;
    QCOMPARE(box_get_info("before", &info), BOX_ERR_NOT_FOUND);
    QCOMPARE(int(flagsOf("after")), BOX_FLAG_ENCRYPTED);
    QCOMPARE(mount("after", kPass), 0);
    QVERIFY(QFileInfo::exists(m_home->boxDir("after") + "/x"));
    // Renaming a box to its own name succeeds.
    QCOMPARE(box_change_name("after", "after"), 0);
}

void TestKistadm::deleteInEveryState_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("plain") << 0;
    QTest::newRow("encrypted, unlocked") << 1;
    QTest::newRow("encrypted, locked") << 2;
}

void TestKistadm::deleteInEveryState()
{
    QFETCH(int, kind);
    // kind 0 is a plain box, 1 an unlocked encrypted one, 2 the same box locked below.
    QCOMPARE(kind == 0 ? box_create("d") : createEncrypted("d"), 0);
    QVERIFY(QDir(m_home->boxDir("d")).mkpath("sub/readonly"));
    QVERIFY(KistTestHome::writeFile(m_home->boxDir("d") + "/sub/readonly/f", "f"));
    // A read-only subfolder and a symlink to a file outside the box: delete must remove both
    // without following the link, so /etc/hostname still exists.
    QVERIFY(chmod(QFile::encodeName(m_home->boxDir("d") + "/sub/readonly").constData(), 0500) == 0);
    QVERIFY(QFile::link("/etc/hostname", m_home->boxDir("d") + "/outside-link"));
    if (kind == 2)
        QCOMPARE(box_crypto_umount("d"), 0);
    QCOMPARE(box_create("neighbour"), 0);

    QCOMPARE(box_delete("d"), 0);
    QVERIFY(!QFileInfo::exists(m_home->boxDir("d")));
    QVERIFY(m_home->sealedFiles().isEmpty());
    QCOMPARE(m_home->recordFiles().size(), 2); // the neighbour's record and its copy
    QVERIFY(QFileInfo::exists("/etc/hostname"));
    box_info info;
    QCOMPARE(box_get_info("d", &info), BOX_ERR_NOT_FOUND);
    QCOMPARE(box_get_info("neighbour", &info), 0);
    // Creating the name again succeeds.
    QCOMPARE(createEncrypted("d"), 0); // the name is free again
}

void TestKistadm::noSecretIsStored()
{
    // The key is created first, so files holding the key exist among those searched.
    const QByteArray key = createKey();
    const QByteArray pass = "Unique-pass-4711";
    QCOMPARE(createEncrypted("n", pass), 0);
    QCOMPARE(box_crypto_umount("n"), 0);
    // Every file under the data folder is searched for the passphrase, the first 9 characters of
    // the key, and the first 8 characters of the key without dashes in upper-cased content, so
    // lower-case copies are caught too.
    const QByteArray keyCore = QByteArray(key).replace('-', "");
    QDirIterator it(m_home->dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QVERIFY2(!content.contains(pass), qPrintable(f.fileName()));
        QVERIFY2(!content.contains(key.left(9)), qPrintable(f.fileName()));
        QVERIFY2(!content.toUpper().contains(keyCore.left(8)), qPrintable(f.fileName()));
        ++files;
    }
    // At least three files were searched, so an empty or misplaced data folder cannot pass.
    QVERIFY(files >= 3);
}

// A write that fails half-way (here: the file size limit, as a full disk
// would) leaves the box as it was, on the way in and on the way out.
void TestKistadm::failedWritesChangeNothing()
{
    QCOMPARE(createEncrypted("w"), 0);
    const QString dir = m_home->boxDir("w");
    QVERIFY(KistTestHome::writeFile(dir + "/big.bin", QByteArray(3 * 1024 * 1024, 'w')));
    QVERIFY(KistTestHome::writeFile(dir + "/small.txt", "small"));
    const auto before = KistTestHome::manifest(dir);

    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that going over the limit makes the write fail instead of killing the
    // process; the soft limit is 1 MiB, below the 3 MiB file.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int sealed = box_crypto_umount("w");
    // The old limit is put back right after the call, before any check that could return early and
    // leave it in force.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    // The failed lock leaves the box unlocked, its content unchanged and no sealed file behind.
    QVERIFY(sealed < 0);
    QCOMPARE(int(flagsOf("w")), BOX_FLAG_ENCRYPTED | BOX_FLAG_UNLOCKED);
    QCOMPARE(KistTestHome::manifest(dir), before);
    QVERIFY(m_home->sealedFiles().isEmpty());

    // This time the lock runs without the limit; the unlock that follows is then done under it.
    QCOMPARE(box_crypto_umount("w"), 0);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int restored = mount("w", kPass);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_DFL);
    // The failed unlock leaves the box locked with an empty folder; once the limit is lifted it
    // opens with everything back.
    QVERIFY(restored < 0);
    QCOMPARE(int(flagsOf("w")), BOX_FLAG_ENCRYPTED);
    QVERIFY(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QCOMPARE(mount("w", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
}

// The journal states an interrupted change leaves behind, built by hand so
// that even the shortest windows (which random kills rarely hit) are shown
// to be repaired by the next call.
void TestKistadm::interruptedChangesAreRepaired_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("endsUnlocked");
    // endsUnlocked is the state the box must settle in once the next call has finished the
    // interrupted step.
    QTest::newRow("lock-commit, plaintext half removed") << "lock-commit" << false;
    QTest::newRow("unlock-commit, half moved in") << "unlock-commit" << true;
    QTest::newRow("unlocking, staging half filled") << "unlocking" << false;
    QTest::newRow("unlocked, stale sealed copy") << "unlocked" << true;
    QTest::newRow("creating, folder missing") << "creating" << true;
    QTest::newRow("deleting, half removed") << "deleting" << false;
    QTest::newRow("rename, folder not yet moved") << "rename" << true;
}

void TestKistadm::interruptedChangesAreRepaired()
{
    QFETCH(QString, journal);
    QFETCH(bool, endsUnlocked);
    QCOMPARE(createEncrypted("j"), 0);
    const QString dir = m_home->boxDir("j");
    QVERIFY(QDir(dir).mkpath("sub/inner"));
    QVERIFY(KistTestHome::writeFile(dir + "/top.txt", "top"));
    QVERIFY(KistTestHome::writeFile(dir + "/sub/inner/deep.txt", "deep"));
    QVERIFY(KistTestHome::writeFile(dir + "/second.txt", "second"));
    const auto before = KistTestHome::manifest(dir);
    QCOMPARE(box_crypto_umount("j"), 0);
    const QString sealedName = m_home->sealedFiles().value(0);
    const QString sealed = m_home->dataDir() + "/sealed/" + sealedName;
    // A copy of the sealed file from this lock is kept in HOME so cases that unlock again can put
    // a stale sealed file back.
    QVERIFY(QFile::copy(sealed, m_home->home() + "/sealed.copy"));
    const QString record = m_home->dataDir() + "/boxes/" + sealedName; // both carry the box id
    QFile rf(record);
    QVERIFY(rf.open(QIODevice::ReadOnly));
    QByteArray rec = rf.readAll();
    rf.close();
    // writeRecord replaces one substring in the saved record text and writes only the main record
    // file; the .copy beside it keeps its current content.
    QVERIFY(rec.contains("state=locked"));
    auto writeRecord = [&](const QByteArray &from, const QByteArray &to) {
        QVERIFY(KistTestHome::writeFile(record, QByteArray(rec).replace(from, to)));
    };
    // The folder is opened so the hand-built states can add and remove entries inside it.
    chmod(QFile::encodeName(dir).constData(), 0700);

    // Unlocked again, old sealed file back, one file removed, record saying lock-commit: the next
    // call must end locked, and a later unlock must give back the full tree, top.txt included.
    if (journal == "lock-commit") {
        QCOMPARE(mount("j", kPass), 0);
        QVERIFY(QFile::copy(m_home->home() + "/sealed.copy", sealed));
        QVERIFY(QFile::remove(dir + "/top.txt"));
        writeRecord("state=locked", "state=lock-commit");
    } else if (journal == "unlock-commit") {
        // sub and top.txt are moved into the staging folder while second.txt stays outside; the
        // next call must end unlocked with all three back in place.
        const QString staging = dir + "/.kistadm-restore";
        QCOMPARE(mount("j", kPass), 0);
        QVERIFY(QFile::copy(m_home->home() + "/sealed.copy", sealed));
        QVERIFY(QDir(dir).mkdir(".kistadm-restore"));
        QVERIFY(QDir().rename(dir + "/sub", staging + "/sub"));
        QVERIFY(QDir().rename(dir + "/top.txt", staging + "/top.txt"));
        writeRecord("state=locked", "state=unlock-commit");
    } else if (journal == "unlocking") {
        // The box stays locked but gets a half-filled staging folder with a short top.txt; the
        // next call must remove it and stay locked.
        QVERIFY(QDir(dir).mkpath(".kistadm-restore/sub"));
        QVERIFY(KistTestHome::writeFile(dir + "/.kistadm-restore/top.txt", "to"));
        writeRecord("state=locked", "state=unlocking");
    } else if (journal == "unlocked") {
        QCOMPARE(mount("j", kPass), 0);
        // The record is left as the unlock wrote it; only a stale sealed file sits beside the
        // unlocked box, and the next call must remove it.
        QVERIFY(QFile::copy(m_home->home() + "/sealed.copy", sealed));
        QVERIFY(QFile::exists(sealed));
    } else if (journal == "creating") {
        QCOMPARE(mount("j", kPass), 0);
        // The box is deleted and its saved record is put back in the creating state; the next call
        // must finish making an unlocked box with a new folder, whose content is therefore not
        // compared.
        QCOMPARE(box_delete("j"), 0);
        writeRecord("state=locked", "state=creating");
        QVERIFY(!QFileInfo::exists(dir));
    } else if (journal == "deleting") {
        // The saved copy is removed first, then the record is set to deleting; the next call must
        // finish the delete, leaving no folder, sealed file or record.
        QVERIFY(QFile::remove(m_home->home() + "/sealed.copy"));
        writeRecord("state=locked", "state=deleting");
    } else if (journal == "rename") {
        QCOMPARE(mount("j", kPass), 0);
        QFile again(record);
        QVERIFY(again.open(QIODevice::ReadOnly));
        // The record is read again because the unlock above rewrote it; the name becomes k with
        // rename-from=j while the folder is still at j, and asking for k must finish the move.
        rec = again.readAll();
        writeRecord("name=j\n", "name=k\nrename-from=j\n");
    }

    // Any call repairs; a reader that finds the lock free does too.
    box_info info;
    const char *name = journal == "rename" ? "k" : "j";
    const QString finalDir = m_home->boxDir(name);
    const int rc = box_get_info(name, &info);
    if (journal == "deleting") {
        QCOMPARE(rc, BOX_ERR_NOT_FOUND);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(m_home->sealedFiles().isEmpty());
        QVERIFY(m_home->recordFiles().isEmpty());
        return;
    }
    QCOMPARE(rc, 0);
    QCOMPARE(int(info.flags[0]), BOX_FLAG_ENCRYPTED | (endsUnlocked ? BOX_FLAG_UNLOCKED : 0));
    QVERIFY(!QFileInfo::exists(finalDir + "/.kistadm-restore"));
    // No sealed or record file left behind may start with a dot.
    for (const QString &f : m_home->sealedFiles() + m_home->recordFiles())
        QVERIFY2(!f.startsWith('.'), qPrintable(f));
    // A box that ends locked must have an empty 0500 folder and one sealed file, and must then
    // open with the passphrase.
    if (!endsUnlocked) {
        QCOMPARE(KistTestHome::mode(finalDir), 0500);
        QVERIFY(QDir(finalDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QCOMPARE(m_home->sealedFiles().size(), 1);
        QCOMPARE(mount(name, kPass), 0);
    }
    // Every case that reaches here is unlocked now: 0700, no sealed file and, except after
    // creating, the original tree.
    QCOMPARE(KistTestHome::mode(finalDir), 0700);
    QVERIFY(m_home->sealedFiles().isEmpty());
    if (journal != "creating")
        QCOMPARE(KistTestHome::manifest(finalDir), before);
}

void TestKistadm::symlinkedBoxFolderIsLeftAlone_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("unlock") << true;
    QTest::newRow("lock") << false;
}

void TestKistadm::symlinkedBoxFolderIsLeftAlone()
{
    // The "unlock" row locks the box first and then tries to unlock it; the "lock" row tries to
    // lock the unlocked box.
    QFETCH(bool, locked);
    QCOMPARE(createEncrypted("s"), 0);
    const QString dir = m_home->boxDir("s"), victim = m_home->home() + "/Documents";
    QVERIFY(KistTestHome::writeFile(dir + "/inside.txt", "inside"));
    if (locked)
        QCOMPARE(box_crypto_umount("s"), 0);
    QVERIFY(QDir().mkpath(victim));
    QVERIFY(KistTestHome::writeFile(victim + "/keep.txt", "keep"));
    QCOMPARE(chmod(QFile::encodeName(victim).constData(), 0755), 0);
    const auto victimBefore = KistTestHome::manifest(victim);
    QCOMPARE(chmod(QFile::encodeName(dir).constData(), 0700), 0);
    // The real folder is moved aside and a symlink to another folder of the user's takes its
    // place.
    QVERIFY(QDir().rename(dir, m_home->home() + "/moved"));
    QVERIFY(QFile::link(victim, dir));

    // Whichever call runs must refuse the symlink without touching the folder it points to, its
    // mode included, and without changing the box's state.
    const int rc = locked ? mount("s", kPass) : box_crypto_umount("s");
    QCOMPARE(KistTestHome::mode(victim), 0755);
    QCOMPARE(KistTestHome::manifest(victim), victimBefore);
    QCOMPARE(rc, BOX_ERR_SYMLINK);
    QCOMPARE(int(flagsOf("s")), BOX_FLAG_ENCRYPTED | (locked ? 0 : BOX_FLAG_UNLOCKED));
    // With its folder back, the box works as before.
    QVERIFY(QFile::remove(dir));
    QVERIFY(QDir().rename(m_home->home() + "/moved", dir));
    if (locked)
        QCOMPARE(mount("s", kPass), 0);
    QCOMPARE(box_crypto_umount("s"), 0);
    QCOMPARE(mount("s", kPass), 0);
    QFile inside(dir + "/inside.txt");
    QVERIFY(inside.open(QIODevice::ReadOnly));
    QCOMPARE(inside.readAll(), QByteArray("inside"));
}

// Whatever the owner calls the entries of a box, locking and unlocking
// work; the stand-in's own working folders live outside the box.
void TestKistadm::namesInsideTheBoxAreFree()
{
    QCOMPARE(createEncrypted("n"), 0);
    const QString dir = m_home->boxDir("n");
    // Entries named like the staging folder and the stray-entry suffix are created as ordinary box
    // content; two full rounds must keep them unchanged.
    QVERIFY(QDir(dir).mkpath(".kistadm-restore/sub"));
    QVERIFY(KistTestHome::writeFile(dir + "/.kistadm-restore/sub/a.txt", "a"));
    QVERIFY(KistTestHome::writeFile(dir + "/.found-while-locked", "b"));
    const auto before = KistTestHome::manifest(dir);
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(box_crypto_umount("n"), 0);
        QCOMPARE(mount("n", kPass), 0);
        QCOMPARE(KistTestHome::manifest(dir), before);
    }
    // Nothing besides the box itself ended up in ~/.box.
    QCOMPARE(QDir(m_home->home() + "/.box").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ "n" });
}

void TestKistadm::secretsAreReadExactly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    // Here 10 bytes are passed with length 8, in the next row 7 bytes with length 4, and Latin-1
    // and ASCII use 8 bytes with length 8.
    QTest::newRow("UTF-8, length in characters") << QByteArray("p\xc3\xa4ssw\xc3\xb6rd") << 8 << true;
    QTest::newRow("UTF-8 ending in a 4-byte sign") << QByteArray("key\xf0\x9f\x94\x91") << 4 << true;
    QTest::newRow("Latin-1, length in bytes") << QByteArray("p\xe4ssw\xf6rd") << 8 << true;
    QTest::newRow("ASCII") << QByteArray("Secret-1") << 8 << true;
    // 6 bytes with length 6, whose last byte is then overwritten with NUL, so the text ends before
    // the given length.
    QTest::newRow("UTF-8 longer than its length") << QByteArray("p\xc3\xa4ss") << 6 << false;
}

// Each secret sits at the very end of a readable page with no NUL after
// it: one byte read too many is a crash.
void TestKistadm::secretsAreReadExactly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    const long page = sysconf(_SC_PAGESIZE);
    // Two pages are mapped and the second is made unreadable, so any read past the first page
    // faults.
    void *map = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(map != MAP_FAILED);
    auto unmap = qScopeGuard([&] { munmap(map, size_t(page) * 2); });
    QCOMPARE(mprotect(static_cast<char *>(map) + page, size_t(page), PROT_NONE), 0);
    // The secret ends at the last readable byte: with 4096-byte pages and 10 bytes it fills
    // offsets 4086 to 4095.
    char *secret = static_cast<char *>(map) + page - bytes.size();
    memcpy(secret, bytes.constData(), size_t(bytes.size()));
    if (!accepted) {
        // The NUL inside the page ends it before the given length.
        secret[bytes.size() - 1] = 0;
        QCOMPARE(box_crypto_create("x", secret, length), BOX_ERR_INVALID_ARGUMENT);
        return;
    }
    QCOMPARE(box_crypto_create("x", secret, length), 0);
    QCOMPARE(box_crypto_umount("x"), 0);
    QCOMPARE(box_crypto_mount("x", secret, length), 0);
    // The same text as a C string, as the engine passes it, opens the box.
    QVERIFY(box_crypto_verify_passphrase("x", bytes.constData(), length));
    // One unit shorter no longer matches, so the length is taken as given rather than guessed from
    // the bytes.
    QVERIFY(!box_crypto_verify_passphrase("x", bytes.constData(), length - 1));
    const QByteArray next = "Next-1";
    // Changing the passphrase reads the old secret from the same edge of the page.
    QCOMPARE(box_crypto_change_passpharse("x", secret, length, next.constData(), next.size()), 0);
    QVERIFY(box_crypto_verify_passphrase("x", next.constData(), next.size()));
}

void TestKistadm::oneDamagedRecordFileLosesNothing_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("remove");
    // Either the main record is overwritten with junk or removed, or its .copy is overwritten with
    // junk.
    QTest::newRow("record garbled") << "" << false;
    QTest::newRow("record gone") << "" << true;
    QTest::newRow("copy garbled") << ".copy" << false;
}

void TestKistadm::oneDamagedRecordFileLosesNothing()
{
    QFETCH(QString, suffix);
    QFETCH(bool, remove);
    // The key exists before the box, so the box gets a key wrap that the reset below needs.
    const QByteArray key = createKey();
    QVERIFY(!key.isEmpty());
    QCOMPARE(createEncrypted("r"), 0);
    const QString dir = m_home->boxDir("r");
    QVERIFY(KistTestHome::writeFile(dir + "/a.txt", "a"));
    const auto before = KistTestHome::manifest(dir);
    QCOMPARE(box_crypto_umount("r"), 0);
    // The record file shares its name with the sealed file (the box id), plus the row's suffix.
    const QString file = m_home->dataDir() + "/boxes/" + m_home->sealedFiles().value(0) + suffix;
    QVERIFY(QFileInfo::exists(file));
    if (remove)
        QVERIFY(QFile::remove(file));
    else
        QVERIFY(KistTestHome::writeFile(file, "kistadm-box 1\nid=garbage\n"));

    // With one of the two files damaged, the box still reports locked, opens, keeps its content
    // and can be reset with the global key.
    QCOMPARE(int(flagsOf("r")), BOX_FLAG_ENCRYPTED);
    QCOMPARE(mount("r", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
    QCOMPARE(box_crypto_umount("r"), 0);
    const QByteArray next = "Reset-1";
    QCOMPARE(box_crypto_change_passpharse_by_global_key("r", key.constData(), key.size(), next.constData(),
                                                        next.size()),
             0);
    QCOMPARE(mount("r", next), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
    // Both files are whole again.
    QFile again(file), other(suffix.isEmpty() ? file + ".copy" : file.chopped(5));
    QVERIFY(again.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), other.readAll());
}

namespace {

QByteArray recordOf(KistTestHome &home)
{
    // Returns the first record file without a ".copy" suffix, in QDir's name order, which is only
    // meaningful with a single box; empty if there is none.
    for (const QString &f : home.recordFiles()) {
        if (!f.endsWith(".copy")) {
            QFile rf(home.dataDir() + "/boxes/" + f);
            return rf.open(QIODevice::ReadOnly) ? rf.readAll() : QByteArray();
        }
    }
    return QByteArray();
}

} // namespace

// Boxes of the first record format lock, unlock and change passphrase as
// before; the passphrase wrap moves to the new derivation only when the
// passphrase changes.
void TestKistadm::firstFormatBoxesAreKeptAndUpgraded()
{
    QVERIFY(m_home->writeFirstFormatBox("old", kPass));
    const QString dir = m_home->boxDir("old");
    // 1 MiB + 5 bytes of random data goes into the big file, so the box holds more than a trivial
    // amount.
    KistTestHome::populate(dir, 1024 * 1024 + 5);
    if (QTest::currentTestFailed())
        return;
    const auto before = KistTestHome::manifest(dir);
    QCOMPARE(int(flagsOf("old")), BOX_FLAG_ENCRYPTED | BOX_FLAG_UNLOCKED);
    QVERIFY(box_crypto_verify_passphrase("old", kPass.constData(), kPass.size()));
    QCOMPARE(box_crypto_umount("old"), 0);
    QCOMPARE(mount("old", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
    // Locking and unlocking keep the old derivation in the record.
    QVERIFY(recordOf(*m_home).contains("\nkdf=pbkdf2-sm3\n"));
    const QByteArray next = "Next-1";
    QCOMPARE(box_crypto_change_passpharse("old", kPass.constData(), kPass.size(), next.constData(), next.size()), 0);
    const QByteArray rec = recordOf(*m_home);
    // The passphrase change writes the new derivation and a format line; the content is still
    // compared after one more round.
    QVERIFY2(rec.contains("\nkdf=argon2id\n") && rec.contains("\nformat=2\n"), rec.constData());
    QCOMPARE(box_crypto_umount("old"), 0);
    QCOMPARE(mount("old", next), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
}

void TestKistadm::passphraseKeysAreMemoryHard()
{
    // The production setting, once: about half a second and 64 MiB.
    qunsetenv("KISTADM_TEST_FAST_KDF");
    const int created = createEncrypted("hard");
    qputenv("KISTADM_TEST_FAST_KDF", "1");
    QCOMPARE(created, 0);
    const QByteArray rec = recordOf(*m_home);
    // The exact production parameters, as four consecutive lines of the record.
    QVERIFY2(rec.contains("\nkdf=argon2id\nkdf-iterations=8\nkdf-memory=65536\nkdf-lanes=1\n"), rec.constData());
    QCOMPARE(box_crypto_umount("hard"), 0);
    QCOMPARE(mount("hard", kPass), 0);

    // Parameters out of bounds in a record are refused at once.
    const QString file = m_home->dataDir() + "/boxes/" + m_home->recordFiles().value(0).section('.', 0, 0);
    for (const QByteArray &bad : { QByteArray("kdf-memory=4194304"), QByteArray("kdf-iterations=1000"),
                                   QByteArray("kdf-lanes=64") }) {
        QByteArray forged = rec;
        // key is the name with its '=', e.g. "kdf-memory="; at is the start of that line, and the
        // whole line is replaced, turning "kdf-memory=65536" into "kdf-memory=4194304".
        const QByteArray key = bad.left(bad.indexOf('=') + 1);
        const int at = forged.indexOf("\n" + key) + 1;
        forged.replace(at, forged.indexOf('\n', at) - at, bad);
        QVERIFY(KistTestHome::writeFile(file, forged));
        // Both the record and its copy carry the forged value, so neither can stand in for the
        // other.
        QVERIFY(KistTestHome::writeFile(file + ".copy", forged));
        QElapsedTimer t;
        t.start();
        QVERIFY2(!box_crypto_verify_passphrase("hard", kPass.constData(), kPass.size()), bad.constData());
        // The refusal must come within 20 s, so the out-of-range value is rejected rather than
        // used for a derivation.
        QVERIFY2(t.elapsed() < 20000, bad.constData());
    }
}

namespace {

QByteArray fieldOf(const QByteArray &record, const QByteArray &key)
{
    // The key is matched with a leading newline, so a key on the record's first line, or one that
    // only ends another key's name, is not found.
    const int at = record.indexOf("\n" + key + "=");
    if (at < 0)
        return QByteArray();
    // The value starts after "\n", the key and "=": for "box-public" (10 bytes) that is at + 12.
    // With no newline after it, mid gets a negative length and returns the rest of the record.
    const int from = at + key.size() + 2;
    return record.mid(from, record.indexOf('\n', from) - from);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Empty when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestKistadm::forgedRecordsAndArchivesAreRefused_data()
{
    QTest::addColumn<QString>("attack");
    QTest::newRow("public key swapped in the record") << "swap-key";
    QTest::newRow("global-key file replaced") << "global-key";
    QTest::newRow("archive sealed by someone else") << "forged-archive";
    QTest::newRow("older archive of the same box") << "rolled-back-archive";
    QTest::newRow("sealing key removed") << "no-seal-key";
}

// Each attack is replayed on real files; each is refused with the box
// untouched, and the box still opens once the attacker's file is gone.
void TestKistadm::forgedRecordsAndArchivesAreRefused()
{
    QFETCH(QString, attack);
    const QByteArray key = createKey();
    QVERIFY(!key.isEmpty());
    QCOMPARE(createEncrypted("v"), 0);
    const QString dir = m_home->boxDir("v");
    QVERIFY(KistTestHome::writeFile(dir + "/mine.txt", "the owner's"));
    auto before = KistTestHome::manifest(dir);
    QString id;
    // The id is the record file name without its suffix; with one box every file gives the same
    // id.
    for (const QString &f : m_home->recordFiles())
        id = f.section('.', 0, 0);
    const QString record = m_home->dataDir() + "/boxes/" + id, sealed = m_home->dataDir() + "/sealed/" + id;
    const QByteArray rec = readAll(record);

    if (attack == "swap-key") {
        // A second box supplies a real public key for the swap.
        QCOMPARE(createEncrypted("other"), 0);
        QByteArray otherKey;
        for (const QString &f : m_home->recordFiles()) {
            // The other box's main record: its name neither starts with v's id nor has a suffix.
            if (!f.startsWith(id) && !f.contains('.'))
                otherKey = fieldOf(readAll(m_home->dataDir() + "/boxes/" + f), "box-public");
        }
        QVERIFY(!otherKey.isEmpty());
        const QByteArray forged = QByteArray(rec).replace(fieldOf(rec, "box-public"), otherKey);
        QVERIFY(KistTestHome::writeFile(record, forged) && KistTestHome::writeFile(record + ".copy", forged));
        // With the public key swapped in both files, locking is refused as tampered: the box stays
        // unlocked, its content unchanged, no sealed file for the id. After the record is
        // restored, locking works.
        QCOMPARE(box_crypto_umount("v"), BOX_ERR_TAMPERED);
        QCOMPARE(int(flagsOf("v")), BOX_FLAG_ENCRYPTED | BOX_FLAG_UNLOCKED);
        QCOMPARE(KistTestHome::manifest(dir), before);
        QVERIFY(m_home->sealedFiles().filter(id).isEmpty());
        QVERIFY(KistTestHome::writeFile(record, rec) && KistTestHome::writeFile(record + ".copy", rec));
        QCOMPARE(box_crypto_umount("v"), 0);
    } else if (attack == "global-key") {
        QCOMPARE(box_crypto_umount("v"), 0);
        const QString keyFile = m_home->dataDir() + "/globalkey";
        const QByteArray ownFile = readAll(keyFile);
        QByteArray strangerKey, strangerFile;
        {
            // The nested home points HOME elsewhere for the duration of this block, so the key and
            // its file are created there; its destructor puts HOME back to m_home's folder.
            KistTestHome stranger;
            strangerKey = createKey();
            strangerFile = readAll(stranger.dataDir() + "/globalkey");
        }
        QVERIFY(!strangerKey.isEmpty() && !strangerFile.isEmpty());
        QVERIFY(KistTestHome::writeFile(keyFile, strangerFile));
        // The unlock goes through but hands the stranger nothing.
        QCOMPARE(mount("v", kPass), 0);
        // The unlock with the foreign key file in place left the box's key wrap unchanged.
        QCOMPARE(fieldOf(readAll(record), "key-wrap"), fieldOf(rec, "key-wrap"));
        const QByteArray next = "Next-1";
        QVERIFY(box_crypto_change_passpharse_by_global_key("v", strangerKey.constData(), strangerKey.size(),
                                                           next.constData(), next.size())
                != 0);
        QCOMPARE(box_crypto_umount("v"), 0);
        // With the box's own key file back, a reset with its own key works.
        QVERIFY(KistTestHome::writeFile(keyFile, ownFile));
        QCOMPARE(box_crypto_change_passpharse_by_global_key("v", key.constData(), key.size(), next.constData(),
                                                            next.size()),
                 0);
        QCOMPARE(mount("v", next), 0);
        QCOMPARE(KistTestHome::manifest(dir), before);
        // The box is already unlocked with the new passphrase, so the shared check at the end is
        // skipped.
        return;
    } else if (attack == "forged-archive") {
        QCOMPARE(box_crypto_umount("v"), 0);
        const QByteArray own = readAll(sealed);
        QByteArray forged;
        {
            // The public key is no secret: anyone can seal to it.
            KistTestHome stranger;
            // A box in another home is sealed to v's public key, with a planted file inside, and
            // its sealed data is copied over v's.
            QVERIFY(stranger.writeFirstFormatBox("x", "whatever", fieldOf(rec, "box-public")));
            QVERIFY(KistTestHome::writeFile(stranger.boxDir("x") + "/planted.txt", "the attacker's"));
            QCOMPARE(box_crypto_umount("x"), 0);
            forged = readAll(stranger.dataDir() + "/sealed/" + stranger.sealedFiles().value(0));
        }
        QVERIFY(!forged.isEmpty());
        QVERIFY(KistTestHome::writeFile(sealed, forged));
        // The unlock is refused as corrupt, the planted file never appears, the box stays locked,
        // and v's own sealed data is put back.
        QCOMPARE(mount("v", kPass), BOX_ERR_CORRUPT);
        QVERIFY(!QFileInfo::exists(dir + "/planted.txt"));
        QCOMPARE(int(flagsOf("v")), BOX_FLAG_ENCRYPTED);
        QVERIFY(KistTestHome::writeFile(sealed, own));
    } else if (attack == "no-seal-key") {
        // The .seal file next to the record is removed, so the lock is refused and the box stays
        // unlocked.
        QVERIFY(QFile::remove(record + ".seal"));
        QCOMPARE(box_crypto_umount("v"), BOX_ERR_NO_SEAL_KEY);
        QCOMPARE(int(flagsOf("v")), BOX_FLAG_ENCRYPTED | BOX_FLAG_UNLOCKED);
        // Unlocking the unlocked box with its passphrase gives the key back.
        QCOMPARE(mount("v", kPass), 0);
        QCOMPARE(box_crypto_umount("v"), 0);
    } else if (attack == "rolled-back-archive") {
        QCOMPARE(box_crypto_umount("v"), 0);
        // The sealed data from an earlier lock is saved, the box is edited and locked again, then
        // the older data is put back: the unlock must be refused.
        const QByteArray older = readAll(sealed);
        QCOMPARE(mount("v", kPass), 0);
        QVERIFY(KistTestHome::writeFile(dir + "/mine.txt", "the owner's, edited"));
        // before is refreshed so the final check expects the edited content.
        before = KistTestHome::manifest(dir);
        QCOMPARE(box_crypto_umount("v"), 0);
        const QByteArray newer = readAll(sealed);
        QVERIFY(KistTestHome::writeFile(sealed, older));
        QCOMPARE(mount("v", kPass), BOX_ERR_CORRUPT);
        QCOMPARE(int(flagsOf("v")), BOX_FLAG_ENCRYPTED);
        QVERIFY(KistTestHome::writeFile(sealed, newer));
    }
    // Every case that reaches here has put its files back; the box must open with its original
    // passphrase and the expected content.
    QCOMPARE(mount("v", kPass), 0);
    QCOMPARE(KistTestHome::manifest(dir), before);
}

// Generates main() for a test without a GUI; the moc include below supplies the Q_OBJECT code for
// TestKistadm.
QTEST_GUILESS_MAIN(TestKistadm)
#include "tst_kistadm.moc"

// Extended attributes and ACLs come back on files, folders and fifos, a
// folder's default ACL is not passed on to entries that never had it, and
// holes stay holes: in the sealed data and after the unlock.
void TestKistadm::attributesAndHolesComeBack()
{
    QCOMPARE(createEncrypted("m"), 0);
    const QString dir = m_home->boxDir("m");
    const struct passwd *other = getpwnam("safedesk-test2");
    // When that account does not exist, a fixed numeric uid is used instead, since an ACL entry
    // only stores the number.
    const uid_t named = other ? other->pw_uid : 4242;
    QVERIFY(KistTestHome::writeFile(dir + "/attrs.txt", "with attributes"));
    QVERIFY(setAttr(dir + "/attrs.txt", "user.note", "hello"));
    // The value holds a NUL and a 0xff byte, so its length is given explicitly instead of relying
    // on a C string.
    QVERIFY(setAttr(dir + "/attrs.txt", "user.binary", QByteArray("a\0b\xff", 4)));
    QVERIFY(KistTestHome::writeFile(dir + "/acl.txt", "shared with one more account"));
    QVERIFY(setAttr(dir + "/acl.txt", "system.posix_acl_access", aclBlob(named, 4, 4, 0)));
    QVERIFY(QDir(dir).mkdir("folder"));
    QVERIFY(setAttr(dir + "/folder", "user.tag", "folder tag"));
    QVERIFY(setAttr(dir + "/folder", "system.posix_acl_access", aclBlob(named, 5, 5, 0)));
    // The folder's default ACL is set before its two files are created, so both inherit an access
    // ACL; plain.txt's is then removed, and it must not get one back.
    QVERIFY(setAttr(dir + "/folder", "system.posix_acl_default", aclBlob(named, 6, 4, 0)));
    QVERIFY(KistTestHome::writeFile(dir + "/folder/inherited.txt", "inherits the default ACL"));
    QVERIFY(KistTestHome::writeFile(dir + "/folder/plain.txt", "its ACL removed"));
    QCOMPARE(lremovexattr(QFile::encodeName(dir + "/folder/plain.txt").constData(), "system.posix_acl_access"), 0);
    QCOMPARE(mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    QVERIFY(setAttr(dir + "/pipe", "system.posix_acl_access", aclBlob(named, 6, 0, 0)));

    // 64 MiB with three islands of data and a hole at the end, and a file
    // that is nothing but hole.
    constexpr qint64 kSparseSize = 64 << 20;
    {
        QFile f(dir + "/sparse.bin");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4 KiB at 0, 1 MiB at 20 MiB and 4 KiB at 40 MiB; the resize to 64 MiB leaves a hole at
        // the end. hole.bin is 8 MiB with no data at all.
        for (const auto &island : { qMakePair(qint64(0), 4096), qMakePair(qint64(20) << 20, 1 << 20),
                                    qMakePair(qint64(40) << 20, 4096) }) {
            QVERIFY(f.seek(island.first));
            QCOMPARE(f.write(QByteArray(island.second, 'd')), qint64(island.second));
        }
        QVERIFY(f.resize(kSparseSize));
        QFile hole(dir + "/hole.bin");
        QVERIFY(hole.open(QIODevice::WriteOnly) && hole.resize(8 << 20));
    }
    // Counts allocated 512-byte blocks, or -1 when stat fails.
    auto blocks = [&](const char *name) {
        struct stat st;
        return stat(QFile::encodeName(dir + "/" + name).constData(), &st) == 0 ? qint64(st.st_blocks) : -1;
    };
    const qint64 sparseBlocks = blocks("sparse.bin");
    // About 1 MiB + 8 KiB is data, so fewer than 2 MiB allocated shows the file system keeps
    // holes; otherwise the test cannot say anything.
    QVERIFY2(sparseBlocks > 0 && sparseBlocks * 512 < 2 * (1 << 20), "the file system keeps no holes");
    const auto attrsBefore = attributes(dir);
    QVERIFY(attrsBefore.contains("folder/inherited.txt system.posix_acl_access"));
    QVERIFY(!attrsBefore.contains("folder/plain.txt system.posix_acl_access"));
    const auto before = KistTestHome::manifest(dir);

    for (int round = 0; round < 2; ++round) {
        QCOMPARE(box_crypto_umount("m"), 0);
        // The sealed file stays under 4 MiB, far below the 72 MiB of apparent size, so holes are
        // not stored as zeros.
        QVERIFY(QFileInfo(m_home->dataDir() + "/sealed/" + m_home->sealedFiles().value(0)).size() < (4 << 20));
        QCOMPARE(mount("m", kPass), 0);
        QCOMPARE(KistTestHome::manifest(dir), before);
        QCOMPARE(attributes(dir), attrsBefore);
        // After each unlock the block counts are exactly as before and hole.bin still allocates
        // nothing.
        QCOMPARE(blocks("sparse.bin"), sparseBlocks);
        QCOMPARE(blocks("hole.bin"), qint64(0));
    }
}
