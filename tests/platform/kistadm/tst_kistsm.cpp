// SPDX-License-Identifier: GPL-3.0-or-later
// kistsm end to end, with the command lines the engine uses.
#include "KistTestHome.h"

#include <kistadm.h>

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// Drives the kistsm tool end to end in a fresh test home per test, checking exit statuses, the
// pipe-separated list output and the files on disk. Run and kistsm() capture one process's status
// and output. dataSnapshot lists the entry names in the box, record and sealed directories, so
// usage errors can be shown to change nothing. Further tests cover racing creators, the passphrase
// leaving the command line, salvage of a box with one damaged sealed chunk, and a library that
// lacks its archive functions.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Status stays -1 with empty output when the tool runs past 30 seconds or dies of a signal, so
// such runs fail any comparison with 0 or a positive code.
Run kistsm(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KISTSM_PATH), args);
    Run r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestKistsm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() == 0)
            QSKIP("runs as the desktop user");
    }
    // Each test function gets a new home, so boxes and the global key from one test never reach
    // the next.
    void init()
    {
        m_home.reset(new KistTestHome);
        QVERIFY(m_home->isValid());
    }
    void cleanup() { m_home.reset(); }

    void endToEnd();
    void usageErrors_data();
    void usageErrors();
    void racingCreatorsGetOneBox();
    void secretsLeaveTheCommandLineAtOnce();
    void salvageRestoresWhatAuthenticates_data();
    void salvageRestoresWhatAuthenticates();
    void missingArchiveCodeFailsCleanly();

private:
    // Only names are compared, so the snapshot catches created, deleted or renamed entries but not
    // rewritten contents.
    QString dataSnapshot() const
    {
        QStringList all;
        for (const QString &d : { m_home->home() + "/.box", m_home->dataDir() + "/boxes", m_home->dataDir() + "/sealed" })
            all << QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        return all.join(',');
    }
    std::unique_ptr<KistTestHome> m_home;
};

void TestKistsm::endToEnd()
{
    const QString box = m_home->home() + "/.box/";
    QCOMPARE(kistsm({ "--box-list" }).status, 0);
    QCOMPARE(kistsm({ "--box-list" }).out, QByteArray());
    QCOMPARE(kistsm({ "--create-box", "plain" }).status, 0);
    QCOMPARE(kistsm({ "--create-box", "enc", "--password", "Secret-1" }).status, 0);
    // A second box of the same name is refused with status 4.
    QCOMPARE(kistsm({ "--create-box", "enc", "--password", "Secret-1" }).status, 4);

    Run r = kistsm({ "--box-list" });
    QCOMPARE(r.status, 0);
    // Each line reads name, path, then 1 or 0 for encrypted and for unlocked: enc is encrypted and
    // open, plain is neither.
    QCOMPARE(r.out, QString("enc|%1enc|1|1\nplain|%1plain|0|0\n").arg(box).toUtf8());
    r = kistsm({ "--box-info", "enc" });
    QCOMPARE(r.out.trimmed(), QString("enc|%1enc|1|1").arg(box).toUtf8());
    r = kistsm({ "--box-info", "nobox" });
    QCOMPARE(r.status, 3);
    QCOMPARE(r.out, QByteArray());

    // Inverted: non-zero means correct.
    QVERIFY(kistsm({ "--verify-passphrase", "enc", "--new-password", "Secret-1" }).status != 0);
    QCOMPARE(kistsm({ "--verify-passphrase", "enc", "--new-password", "Wrong-1" }).status, 0);
    // An unknown box also gives 0, the status of a failed check.
    QCOMPARE(kistsm({ "--verify-passphrase", "nobox", "--new-password", "Secret-1" }).status, 0);

    QVERIFY(KistTestHome::writeFile(box + "enc/f.txt", "content"));
    QCOMPARE(kistsm({ "--umount-box", "enc" }).status, 0);
    // After locking, the last field drops to 0 and the box folder no longer shows its file.
    QCOMPARE(kistsm({ "--box-info", "enc" }).out.trimmed(), QString("enc|%1enc|1|0").arg(box).toUtf8());
    QVERIFY(!QFileInfo::exists(box + "enc/f.txt"));
    // A wrong passphrase gives 7, here and on change, rename and delete below.
    QCOMPARE(kistsm({ "--mount-box", "enc", "--new-password", "Wrong-1" }).status, 7);
    QCOMPARE(kistsm({ "--mount-box", "enc", "--new-password", "Secret-1" }).status, 0);
    QVERIFY(QFileInfo::exists(box + "enc/f.txt"));
    // Locking an unencrypted box is refused with 6.
    QCOMPARE(kistsm({ "--umount-box", "plain" }).status, 6);

    QCOMPARE(kistsm({ "--change-password", "enc", "--password", "Wrong-1", "--new-password", "Other-2" }).status, 7);
    QCOMPARE(kistsm({ "--change-password", "enc", "--password", "Secret-1", "--new-password", "Other-2" }).status, 0);
    QVERIFY(kistsm({ "--verify-passphrase", "enc", "--new-password", "Other-2" }).status != 0);

    r = kistsm({ "--create-globalkey" });
    QCOMPARE(r.status, 0);
    const QString key = QString::fromLatin1(r.out.trimmed());
    QVERIFY(!key.isEmpty() && key.size() < 128);
    // Only one global key may exist; a second creation gives 12.
    QCOMPARE(kistsm({ "--create-globalkey" }).status, 12);
    // The box predates the key; one unlock with the passphrase links them.
    QCOMPARE(kistsm({ "--change-password", "enc", "--key", key, "--new-password", "Reset-3" }).status, 14);
    QCOMPARE(kistsm({ "--umount-box", "enc" }).status, 0);
    QCOMPARE(kistsm({ "--mount-box", "enc", "--new-password", "Other-2" }).status, 0);
    // A wrong key gives 13, which is distinct from the 14 for a box not yet linked to the key.
    QCOMPARE(kistsm({ "--change-password", "enc", "--key", "WRONG-KEY", "--new-password", "Reset-3" }).status, 13);
    QCOMPARE(kistsm({ "--change-password", "enc", "--key", key, "--new-password", "Reset-3" }).status, 0);
    QVERIFY(kistsm({ "--verify-passphrase", "enc", "--new-password", "Reset-3" }).status != 0);

    // Renaming onto an existing name gives 4, as creating one does. Renaming an encrypted box
    // needs its current passphrase; renaming a plain one needs none.
    QCOMPARE(kistsm({ "--rename-box", "enc", "--new-name", "plain" }).status, 4);
    QCOMPARE(kistsm({ "--rename-box", "enc", "--new-name", "moved", "--password", "Wrong-1" }).status, 7);
    QCOMPARE(kistsm({ "--rename-box", "enc", "--new-name", "moved", "--password", "Reset-3" }).status, 0);
    QCOMPARE(kistsm({ "--rename-box", "plain", "--new-name", "plain2" }).status, 0);
    QVERIFY(QFileInfo::exists(box + "moved/f.txt"));

    QCOMPARE(kistsm({ "--delete-box", "moved", "--password", "Wrong-1" }).status, 7);
    QVERIFY(QFileInfo::exists(box + "moved"));
    QCOMPARE(kistsm({ "--delete-box", "moved", "--password", "Reset-3" }).status, 0);
    QCOMPARE(kistsm({ "--delete-box", "plain2" }).status, 0);
    // Deleting a box that is already gone gives 3, the code for an unknown box.
    QCOMPARE(kistsm({ "--delete-box", "plain2" }).status, 3);
    QCOMPARE(kistsm({ "--box-list" }).out, QByteArray());
    QVERIFY(QDir(box).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestKistsm::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("verify"); // --verify-passphrase must fail closed: status 0
    QTest::newRow("no arguments") << QStringList() << false;
    QTest::newRow("unknown option") << QStringList { "--bogus" } << false;
    QTest::newRow("unknown with command") << QStringList { "--create-box", "x", "--force" } << false;
    QTest::newRow("missing name") << QStringList { "--create-box" } << false;
    QTest::newRow("missing password value") << QStringList { "--create-box", "x", "--password" } << false;
    QTest::newRow("mount without password") << QStringList { "--mount-box", "x" } << false;
    QTest::newRow("mount with --password") << QStringList { "--mount-box", "x", "--password", "p" } << false;
    QTest::newRow("rename without new name") << QStringList { "--rename-box", "x" } << false;
    QTest::newRow("change with key and password")
        << QStringList { "--change-password", "x", "--password", "a", "--key", "k", "--new-password", "b" } << false;
    QTest::newRow("change with neither") << QStringList { "--change-password", "x", "--new-password", "b" } << false;
    QTest::newRow("two commands") << QStringList { "--create-box", "x", "--delete-box", "y" } << false;
    QTest::newRow("stray argument") << QStringList { "--box-list", "extra" } << false;
    QTest::newRow("option twice") << QStringList { "--create-box", "x", "--password", "a", "--password", "b" } << false;
    QTest::newRow("salvage without folder") << QStringList { "--salvage-box", "x", "--password", "Secret-1" } << false;
    QTest::newRow("salvage without password") << QStringList { "--salvage-box", "x", "--to", "/tmp/s" } << false;
    QTest::newRow("verify without password") << QStringList { "--verify-passphrase", "x" } << true;
    QTest::newRow("verify, unknown option")
        << QStringList { "--verify-passphrase", "x", "--new-password", "Secret-1", "--what" } << true;
}

// Every row must print usage on stderr and nothing on stdout, leave the data directories as they
// were, and leave box x opening with its passphrase. Verify rows expect 0; the others expect any
// positive status.
void TestKistsm::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, verify);
    // The box exists so that a mistaken command naming x would have something to change or delete.
    QCOMPARE(kistsm({ "--create-box", "x", "--password", "Secret-1" }).status, 0);
    const QString before = dataSnapshot();
    const Run r = kistsm(args);
    if (verify)
        QCOMPARE(r.status, 0);
    else
        QVERIFY(r.status > 0);
    QVERIFY(r.err.contains("usage:"));
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(dataSnapshot(), before);
    QVERIFY(kistsm({ "--verify-passphrase", "x", "--new-password", "Secret-1" }).status != 0);
}

// Four creators of the same box start at once. Exactly one may win, the rest get 4, and only one
// record file named by 16 lowercase hex digits may appear.
void TestKistsm::racingCreatorsGetOneBox()
{
    QList<QProcess *> procs;
    for (int i = 0; i < 4; ++i) {
        auto *p = new QProcess(this);
        p->start(QStringLiteral(KISTSM_PATH), { "--create-box", "race", "--password", "Secret-1" });
        procs << p;
    }
    int created = 0, refused = 0;
    for (QProcess *p : procs) {
        QVERIFY(p->waitForFinished(30000));
        created += p->exitCode() == 0;
        refused += p->exitCode() == 4;
        delete p;
    }
    QCOMPARE(created, 1);
    QCOMPARE(refused, 3);
    QCOMPARE(m_home->recordFiles().filter(QRegularExpression("^[0-9a-f]{16}$")).size(), 1);
}

// The passphrase must be gone from /proc/PID/cmdline while the tool is
// still at work (an unlock with the real key derivation takes a while),
// and the tool must not be able to dump core meanwhile.
void TestKistsm::secretsLeaveTheCommandLineAtOnce()
{
    const QByteArray pass = "Hidden-Passphrase-42";
    // With the variable removed from this process's environment, the child runs the real key
    // derivation and lasts long enough to be watched. The variable is set back once the process
    // has ended.
    qunsetenv("KISTADM_TEST_FAST_KDF");
    QCOMPARE(kistsm({ "--create-box", "c", "--password", QString::fromLatin1(pass) }).status, 0);
    QCOMPARE(kistsm({ "--umount-box", "c" }).status, 0);
    QProcess p;
    p.start(QStringLiteral(KISTSM_PATH), { "--mount-box", "c", "--new-password", QString::fromLatin1(pass) });
    QVERIFY(p.waitForStarted());
    const QString proc = QString("/proc/%1/").arg(p.processId());
    bool hiddenWhileRunning = false;
    QByteArray limits;
    // Each pass waits up to 1 ms for the exit, then rereads cmdline, until the command is seen
    // without the passphrase.
    while (!hiddenWhileRunning && !p.waitForFinished(1)) {
        QFile cmdline(proc + "cmdline");
        // A cmdline that cannot be opened, as after the process has gone, ends the polling.
        if (!cmdline.open(QIODevice::ReadOnly))
            break;
        const QByteArray now = cmdline.readAll();
        // Requiring --mount-box keeps an empty read from passing as hidden. The limits are
        // captured at that same moment, while the tool is still running.
        if (now.contains("--mount-box") && !now.contains(pass)) {
            hiddenWhileRunning = true;
            QFile l(proc + "limits");
            if (l.open(QIODevice::ReadOnly))
                limits = l.readAll();
        }
    }
    // If polling ended early, this waits up to 30 s more for the unlock to end.
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(30000));
    qputenv("KISTADM_TEST_FAST_KDF", "1");
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(hiddenWhileRunning, "the passphrase stayed on the command line");
    // The soft-limit column of Max core file size must read 0 while the tool is working.
    QVERIFY2(QRegularExpression("Max core file size +0 ").match(QString::fromLatin1(limits)).hasMatch(),
             limits.constData());
}

void TestKistsm::salvageRestoresWhatAuthenticates_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("damagedChunk"); // -1: none
    QTest::newRow("intact") << "big" << -1;
    QTest::newRow("chunk inside a large file") << "big" << 3;
    QTest::newRow("chunk holding many names") << "many" << 2;
}

// A chunk of the sealed data is damaged: the unlock still refuses the box,
// but the salvage brings back every file outside that chunk, each exactly
// as it was, and names what it could not.
void TestKistsm::salvageRestoresWhatAuthenticates()
{
    QFETCH(QString, content);
    QFETCH(int, damagedChunk);
    const QString dir = m_home->boxDir("s"), out = m_home->home() + "/salvaged";
    QCOMPARE(kistsm({ "--create-box", "s", "--password", "Secret-1" }).status, 0);
    QVERIFY(QDir(dir).mkpath("small") && QDir(dir).mkpath("many"));
    for (int i = 0; i < 30; ++i)
        QVERIFY(KistTestHome::writeFile(QString("%1/small/f%2").arg(dir).arg(i), QByteArray::number(i).repeated(100 + i)));
    QVERIFY(KistTestHome::writeFile(dir + "/top.txt", "top"));
    if (content == "big") {
        QByteArray big;
        // Pieces of 16 bytes, each a counter padded on the left with dots, are added until the
        // file reaches 6 MiB: 393216 pieces, each distinct.
        for (int i = 0; big.size() < 6 * 1024 * 1024; ++i)
            big += QByteArray::number(i).rightJustified(16, '.');
        QVERIFY(KistTestHome::writeFile(dir + "/big.bin", big));
    } else {
        // About 6 MiB of small files: every chunk holds hundreds of names.
        for (int i = 0; i < 2000; ++i)
            QVERIFY(KistTestHome::writeFile(QString("%1/many/m%2").arg(dir).arg(i), QByteArray(1500, char('a' + i % 26))));
    }
    const auto before = KistTestHome::manifest(dir);
    QCOMPARE(kistsm({ "--umount-box", "s" }).status, 0);
    // The first listed sealed file is the one damaged and compared.
    const QString sealed = m_home->dataDir() + "/sealed/" + m_home->sealedFiles().value(0);
    if (damagedChunk >= 0) {
        QFile f(sealed);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Header, then chunks of length, flag, 1 MiB and tag.
        QVERIFY(f.seek(44 + qint64(damagedChunk) * (5 + (1 << 20) + 16) + 5 + 777));
        char c;
        QVERIFY(f.getChar(&c));
        // Seeks back one byte and writes it with bit 0x10 flipped, a one-bit change inside the
        // chunk's data.
        QVERIFY(f.seek(f.pos() - 1) && f.putChar(char(c ^ 0x10)));
    }
    QFile sf(sealed);
    QVERIFY(sf.open(QIODevice::ReadOnly));
    const QByteArray sealedBefore = sf.readAll();
    sf.close();

    const Run r = kistsm({ "--salvage-box", "s", "--password", "Secret-1", "--to", out });
    // Each stdout line names either a path that could not be restored or a range of entries whose
    // names were in the damaged chunk.
    const QStringList lost = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    const auto salvaged = KistTestHome::manifest(out);
    // Whatever was salvaged must match its entry in the original manifest; missing files are
    // judged separately below.
    for (auto it = salvaged.cbegin(); it != salvaged.cend(); ++it)
        QVERIFY2(before.value(it.key()) == it.value(), qPrintable(it.key()));
    // The salvage folder must be owner-only, mode 0700.
    QCOMPARE(KistTestHome::mode(out), 0700);
    // The box is left as it was: locked, its sealed data untouched.
    QVERIFY(sf.open(QIODevice::ReadOnly));
    QCOMPARE(sf.readAll(), sealedBefore);
    QCOMPARE(kistsm({ "--box-info", "s" }).out.trimmed(), QString("s|%1|1|0").arg(dir).toUtf8());
    if (damagedChunk < 0) {
        QCOMPARE(r.status, 0);
        QCOMPARE(lost, QStringList());
        QCOMPARE(salvaged, before);
        // A second salvage into the existing folder fails with a status above 1, and so does one
        // with a wrong passphrase; the wrong passphrase also creates no folder.
        QVERIFY(kistsm({ "--salvage-box", "s", "--password", "Secret-1", "--to", out }).status > 1);
        QVERIFY(kistsm({ "--salvage-box", "s", "--password", "Wrong-1", "--to", out + "2" }).status > 1);
        QVERIFY(!QFileInfo::exists(out + "2"));
        return;
    }
    // With damage, the salvage ends with the negated BOX_ERR_CORRUPT, and so does a normal unlock.
    QCOMPARE(r.status, -BOX_ERR_CORRUPT);
    QCOMPARE(kistsm({ "--mount-box", "s", "--new-password", "Secret-1" }).status, -BOX_ERR_CORRUPT);
    QStringList missing;
    for (const QString &k : before.keys()) {
        if (!salvaged.contains(k))
            missing << k;
    }
    // With the damage inside big.bin's data, that file alone is reported lost and found missing;
    // the small files and top.txt come back.
    if (content == "big") {
        QCOMPARE(lost, QStringList { "big.bin" });
        QCOMPARE(missing, QStringList { "big.bin" });
        return;
    }
    // The entries whose names sat in the damaged chunk are named by where
    // they were; all of them are small files of "many", a few hundred.
    QVERIFY2(!lost.filter("(entries sealed between bytes").isEmpty(), r.out.constData());
    QVERIFY2(missing.size() > 100 && missing.size() < 1000, qPrintable(QString::number(missing.size())));
    // Every missing path must be one of the files in many, so none of the small files or top.txt
    // may be lost.
    QCOMPARE(missing.filter(QRegularExpression("^many/m\\d+$")), missing);
    for (const QString &l : lost)
        QVERIFY2(l.startsWith("(entries") || missing.contains(l), qPrintable(l));
}

QTEST_GUILESS_MAIN(TestKistsm)
// The archive code is loaded on the first lock or unlock. Where it cannot
// be (here a libarchive.so.13 without its functions comes first in the
// search path), both fail with the I/O result, say why, and leave the box as
// it was.
void TestKistsm::missingArchiveCodeFailsCleanly()
{
    // Only this environment carries the stub library path; the calls made without it run the real
    // archive code.
    QProcessEnvironment broken = QProcessEnvironment::systemEnvironment();
    broken.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(STUB_ARCHIVE_DIR));
    const QString box = m_home->home() + "/.box/";
    QCOMPARE(kistsm({ "--create-box", "enc", "--password", "Secret-1" }).status, 0);
    QVERIFY(KistTestHome::writeFile(box + "enc/f.txt", "content"));
    const QByteArray unlocked = QString("enc|%1enc|1|1").arg(box).toUtf8();
    const QByteArray locked = QString("enc|%1enc|1|0").arg(box).toUtf8();

    Run r = kistsm({ "--umount-box", "enc" }, broken);
    // Locking with the stub fails with the negated I/O code and names libarchive.so.13 on stderr.
    // box-info still reports the box unlocked, with its file in place.
    QCOMPARE(r.status, -BOX_ERR_IO);
    QVERIFY2(r.err.contains("libarchive.so.13 lacks archive_"), r.err.constData());
    QCOMPARE(kistsm({ "--box-info", "enc" }).out.trimmed(), unlocked);
    QVERIFY(QFileInfo::exists(box + "enc/f.txt"));

    // A normal lock, so that the failing unlock below starts from a locked box.
    QCOMPARE(kistsm({ "--umount-box", "enc" }).status, 0);
    r = kistsm({ "--mount-box", "enc", "--new-password", "Secret-1" }, broken);
    QCOMPARE(r.status, -BOX_ERR_IO);
    QVERIFY2(r.err.contains("libarchive.so.13 lacks archive_"), r.err.constData());
    QCOMPARE(kistsm({ "--box-info", "enc" }).out.trimmed(), locked);

    // Unlocking without the stub brings the file back with its content, which shows the failed
    // attempts left the sealed data usable.
    QCOMPARE(kistsm({ "--mount-box", "enc", "--new-password", "Secret-1" }).status, 0);
    QFile f(box + "enc/f.txt");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("content"));
}

#include "tst_kistsm.moc"
