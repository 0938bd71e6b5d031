// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QTemporaryDir>

#include "Engine.h"
#include "FakeTool.h"

#include <cerrno>

using Box::CEngine;
using Box::SBoxItem;

// This lets SBoxItem be held in a QVariant.
Q_DECLARE_METATYPE(SBoxItem)

namespace {

// The first four string fields fill %1 to %4 and the two numbers fill %5 and %6, so an item with
// only its name set reads "earlier||||0|0".
QString describe(const SBoxItem &i)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(i.strName, i.strPath, i.strExtra, i.strSpare)
        .arg(i.nEncrypted)
        .arg(i.nMounted);
}

QStringList describe(const QList<SBoxItem> &items)
{
    QStringList out;
    for (const SBoxItem &i : items)
        out << describe(i);
    return out;
}

// Processes still running whose command line contains `needle`.
QStringList livingProcessesWith(const QByteArray &needle)
{
    // It scans numeric /proc entries and skips zombies, so a process that has exited but has not
    // been reaped does not count as living.
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process that ends between the listing and the open is skipped.
        if (!cmd.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmd.readAll();
        const QByteArray st = stat.readAll();
        // The state letter follows ") " after the command name; lastIndexOf is used because the
        // name itself may contain ')'.
        const int close = st.lastIndexOf(')');
        const bool zombie = close > 0 && st.mid(close + 2, 1) == "Z";
        if (!zombie && line.contains(needle))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(line).replace(QChar(0), QChar(' '));
    }
    return found;
}

} // namespace

// The kistsm back end, against a scripted fake tool that SAFEDESK_KISTSM
// points at. The engine reads that variable once, so the one fake is
// rewritten for each case.
class TestEngineKistsm : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The fake is deleted in cleanupTestCase; the engine is a singleton and is never deleted here.
    FakeTool *m_tool = nullptr;
    CEngine *m_engine = nullptr;

    // toolThatDoesNotFinish loops from List to CreateKey, so any new value must stay inside that
    // range.
    enum Call {
        List, Info, CreatePlain, CreateEncrypted, Delete, DeleteWithPasswd, Rename, RenameWithPasswd,
        ChangePasswd, ChangePasswdByKey, Mount, Umount, CreateKey
    };

    // It runs one engine method with fixed arguments and throws its outputs away. The fallback
    // 12345 matches no expected result, so an unhandled value fails the test.
    int call(int which)
    {
        QList<SBoxItem> list;
        SBoxItem item;
        QString key;
        switch (which) {
        case List: return m_engine->get_boxListByKistSM(list);
        case Info: return m_engine->get_boxInfoByNameByKistSM(QStringLiteral("b1"), item);
        case CreatePlain: return m_engine->create_normalBoxByKistSM(QStringLiteral("b1"));
        case CreateEncrypted: return m_engine->create_encryptBoxByKistSM(QStringLiteral("b1"), QStringLiteral("pw one"));
        case Delete: return m_engine->delete_boxByKistSM(QStringLiteral("b1"));
        case DeleteWithPasswd: return m_engine->delete_boxByKistSM(QStringLiteral("b1"), QStringLiteral("pw"));
        case Rename: return m_engine->change_boxNameByKistSM(QStringLiteral("b1"), QStringLiteral("b2"));
        case RenameWithPasswd:
            return m_engine->change_boxNameByKistSM(QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("pw"));
        case ChangePasswd:
            return m_engine->change_boxPasswdByKistSM(QStringLiteral("b1"), QStringLiteral("old"), QStringLiteral("new"));
        case ChangePasswdByKey:
            return m_engine->change_boxPasswdUseKistSMByGlobalKey(QStringLiteral("b1"), QStringLiteral("K3y"),
                                                                  QStringLiteral("new"));
        case Mount: return m_engine->mount_ecnryptedBoxByKistSM(QStringLiteral("b1"), QStringLiteral("pw"));
        case Umount: return m_engine->umount_encryptedBoxByKistSM(QStringLiteral("b1"));
        case CreateKey: return m_engine->create_GlobalKeyByKistSM(key);
        }
        return 12345;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("kistsm"));
        // The variable must be set before the engine's first use, because the engine reads it only
        // once.
        qputenv("SAFEDESK_KISTSM", QFile::encodeName(path));
        m_tool = new FakeTool(path);
        m_engine = CEngine::getInstance();
        QVERIFY(m_engine);
        // A second getInstance returns the same object, so every case talks to the same engine.
        QCOMPARE(CEngine::getInstance(), m_engine);
    }
    void cleanupTestCase() { delete m_tool; }

    void argumentsAndStatus_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("args");
        const struct {
            const char *name;
            Call which;
            QStringList args;
        } calls[] = {
            {"list", List, {"--box-list"}},
            {"info", Info, {"--box-info", "b1"}},
            {"create plain", CreatePlain, {"--create-box", "b1"}},
            {"create encrypted", CreateEncrypted, {"--create-box", "b1", "--password", "pw one"}},
            {"delete", Delete, {"--delete-box", "b1"}},
            {"delete with passwd", DeleteWithPasswd, {"--delete-box", "b1", "--password", "pw"}},
            {"rename", Rename, {"--rename-box", "b1", "--new-name", "b2"}},
            {"rename with passwd", RenameWithPasswd, {"--rename-box", "b1", "--new-name", "b2", "--password", "pw"}},
            {"change passwd", ChangePasswd,
             {"--change-password", "b1", "--password", "old", "--new-password", "new"}},
            {"change passwd by key", ChangePasswdByKey,
             {"--change-password", "b1", "--key", "K3y", "--new-password", "new"}},
            {"mount", Mount, {"--mount-box", "b1", "--new-password", "pw"}},
            {"umount", Umount, {"--umount-box", "b1"}},
            {"create global key", CreateKey, {"--create-globalkey"}},
        };
        for (const auto &c : calls)
            QTest::newRow(c.name) << int(c.which) << c.args;
    }
    // Each method's exact argument list (one argument per value, no shell),
    // and the negated exit status as its result.
    void argumentsAndStatus()
    {
        QFETCH(int, which);
        QFETCH(QStringList, args);
        // The result is the negated status, for example status 7 gives -7; 255 is the largest exit
        // status.
        for (int status : {0, 1, 7, 255}) {
            QVERIFY(m_tool->exitWith(status));
            QCOMPARE(call(which), -status);
            QCOMPARE(m_tool->recordedArgs(), args);
        }
    }

    void valuesWithShellCharactersStayOneArgument()
    {
        QVERIFY(m_tool->exitWith(0));
        // The name contains spaces, a separator, command substitution, quotes, a pipe and a glob;
        // if a shell were involved, the file x would be created in the working directory.
        const QString name = QStringLiteral("a b;$(touch x)`id`'\"|*");
        QCOMPARE(m_engine->create_encryptBoxByKistSM(name, QStringLiteral("p w\nq")), 0);
        QCOMPARE(m_tool->recordedArgs(),
                 QStringList({"--create-box", name, "--password", "p w\nq"}));
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("x"))));
    }

    void verifyIsInverted_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("correct");
        // Here the status is read the other way round: 0 means a wrong passphrase and any non-zero
        // status means a correct one.
        QTest::newRow("status 0 = wrong") << 0 << false;
        QTest::newRow("status 1 = correct") << 1 << true;
        QTest::newRow("status 255 = correct") << 255 << true;
    }
    void verifyIsInverted()
    {
        QFETCH(int, status);
        QFETCH(bool, correct);
        QVERIFY(m_tool->exitWith(status));
        QCOMPARE(m_engine->verify_boxPassphraseByKistSM(QStringLiteral("b1"), QStringLiteral("pw")), correct);
        // The passphrase is passed after the --new-password option, as with mount.
        QCOMPARE(m_tool->recordedArgs(), QStringList({"--verify-passphrase", "b1", "--new-password", "pw"}));
    }

    void listParsing_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QStringList>("items");
        // Each line reads name|path|encrypted|mounted. Lines are trimmed, lines with fewer than
        // four fields are skipped, extra fields are ignored, non-numbers read as 0, and strExtra
        // and strSpare stay empty.
        QTest::newRow("two boxes")
            << QByteArray("a|/p/a|1|0\nb|/p/b|0|0\n")
            << QStringList({"a|/p/a|||1|0", "b|/p/b|||0|0"});
        QTest::newRow("nothing") << QByteArray() << QStringList();
        QTest::newRow("only blanks") << QByteArray(" \n\t\n") << QStringList();
        QTest::newRow("surrounding white space")
            << QByteArray("\n  a|/p/a|1|1  \n\n") << QStringList({"a|/p/a|||1|1"});
        QTest::newRow("short and empty lines are skipped")
            << QByteArray("a|/p/a|1|0\nbroken|/p/x|1\n\njunk\nb|/p/b|0|1")
            << QStringList({"a|/p/a|||1|0", "b|/p/b|||0|1"});
        QTest::newRow("no number reads as 0")
            << QByteArray("a|/p/a|yes|x") << QStringList({"a|/p/a|||0|0"});
        QTest::newRow("extra fields ignored")
            << QByteArray("a|/p/a|1|1|more") << QStringList({"a|/p/a|||1|1"});
        QTest::newRow("utf-8 names")
            << QString::fromUtf8("保险箱|/p/保险箱|1|0").toUtf8()
            << QStringList({QString::fromUtf8("保险箱|/p/保险箱|||1|0")});
    }
    void listParsing()
    {
        QFETCH(QByteArray, out);
        QFETCH(QStringList, items);
        QVERIFY(m_tool->exitWith(0, out));
        SBoxItem earlier;
        earlier.strName = QStringLiteral("earlier");
        QList<SBoxItem> list{earlier};
        QCOMPARE(m_engine->get_boxListByKistSM(list), 0);
        // Parsed items are appended after the pre-existing "earlier" item rather than replacing
        // the list.
        QCOMPARE(describe(list), QStringList({"earlier||||0|0"}) + items);
    }

    void listOfFailedToolIsIgnored()
    {
        // The output is a valid line, yet with status 4 nothing is added.
        QVERIFY(m_tool->exitWith(4, "a|/p/a|1|0\n"));
        QList<SBoxItem> list;
        QCOMPARE(m_engine->get_boxListByKistSM(list), -4);
        QVERIFY(list.isEmpty());
    }

    void infoParsing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("item");
        const QString before = QStringLiteral("old|/old|owner|spare|0|1");
        QTest::newRow("filled, name included")
            << 0 << QByteArray("  B1|/home/u/box/B1|1|1\n") << 0 << "B1|/home/u/box/B1|owner|spare|1|1";
        QTest::newRow("empty output leaves the item") << 0 << QByteArray("\n") << 0 << before;
        // A line with fewer than four fields still returns 0 but changes nothing.
        QTest::newRow("short line leaves the item") << 0 << QByteArray("B1|/p|1") << 0 << before;
        QTest::newRow("failure leaves the item") << 2 << QByteArray("B1|/p|1|1") << -2 << before;
    }
    void infoParsing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(int, result);
        QFETCH(QString, item);
        QVERIFY(m_tool->exitWith(status, out));
        SBoxItem it;
        it.strName = QStringLiteral("old");
        it.strPath = QStringLiteral("/old");
        it.strExtra = QStringLiteral("owner");
        it.strSpare = QStringLiteral("spare");
        it.nMounted = 1;
        QCOMPARE(m_engine->get_boxInfoByNameByKistSM(QStringLiteral("b1"), it), result);
        QCOMPARE(describe(it), item);
    }

    void globalKey_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("key");
        QTest::newRow("trimmed") << 0 << QByteArray("\n  Zq8+/rT0key==  \n") << "Zq8+/rT0key==";
        // Status 9 gives -9, and the partial output is not stored in the key.
        QTest::newRow("failure keeps the key") << 9 << QByteArray("partial") << "unchanged";
    }
    void globalKey()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QString, key);
        QVERIFY(m_tool->exitWith(status, out));
        QString k = QStringLiteral("unchanged");
        QCOMPARE(m_engine->create_GlobalKeyByKistSM(k), -status);
        QCOMPARE(k, key);
    }

    // A tool that does not run to its end has reported nothing: never success.
    void toolThatDoesNotFinish_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        // Each way of not finishing maps to a fixed negative errno: a missing tool gives -ENOENT,
        // a tool with no execute permission gives -EACCES, and a crash or a kill gives -EIO.
        QTest::newRow("missing") << "missing" << -ENOENT;
        QTest::newRow("not executable") << "noexec" << -EACCES;
        QTest::newRow("crashes") << "crash" << -EIO;
        QTest::newRow("killed") << "killed" << -EIO;
    }
    void toolThatDoesNotFinish()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        if (kind == QLatin1String("missing")) {
            QVERIFY(m_tool->exitWith(0));
            QVERIFY(QFile::remove(m_tool->path()));
        } else if (kind == QLatin1String("noexec")) {
            QVERIFY(m_tool->exitWith(0));
            // Mode 0600 removes execute permission while the file still exists.
            QVERIFY(QFile::setPermissions(m_tool->path(), QFile::ReadOwner | QFile::WriteOwner));
        } else if (kind == QLatin1String("crash")) {
            // The script prints a valid list line before the tool kills itself, so the list check
            // below shows that its output is discarded.
            QVERIFY(m_tool->script("echo 'a|/p/a|1|0'\nkill -SEGV $$"));
        } else {
            QVERIFY(m_tool->script("echo 'a|/p/a|1|0'\nkill -KILL $$"));
        }
        for (int which = List; which <= CreateKey; ++which)
            QCOMPARE(call(which), result);
        QList<SBoxItem> list;
        QCOMPARE(m_engine->get_boxListByKistSM(list), result);
        QVERIFY(list.isEmpty());
        QString key = QStringLiteral("unchanged");
        QCOMPARE(m_engine->create_GlobalKeyByKistSM(key), result);
        QCOMPARE(key, QStringLiteral("unchanged"));
        // A tool that does not finish never counts as a correct passphrase, although a signal
        // death is not a 0 status.
        QCOMPARE(m_engine->verify_boxPassphraseByKistSM(QStringLiteral("b1"), QStringLiteral("pw")), false);
    }

    // The deadline shortened to 2 s for this call. The tool and the child
    // it started must both be gone afterwards.
    void toolThatHangsIsKilled()
    {
        // The tool backgrounds a long sleep and waits for it, so it hangs until it is killed; the
        // number 7777 in the sleep's command line is what identifies the child.
        QVERIFY(m_tool->script("sleep 7777 &\nwait\nexit 0"));
        // The variable is set just before the call and unset right after it, so only this call
        // gets the short deadline.
        qputenv("SAFEDESK_KISTSM_TIMEOUT_MS", "2000");
        QElapsedTimer timer;
        timer.start();
        const int rc = m_engine->umount_encryptedBoxByKistSM(QStringLiteral("b1"));
        const qint64 elapsed = timer.elapsed();
        qunsetenv("SAFEDESK_KISTSM_TIMEOUT_MS");
        QCOMPARE(rc, -ETIMEDOUT);
        QVERIFY2(elapsed >= 2000 && elapsed < 15000, qPrintable(QString::number(elapsed)));
        // QTRY retries for up to 3 s, because killed processes may take a moment to disappear from
        // /proc.
        QTRY_COMPARE_WITH_TIMEOUT(livingProcessesWith(QByteArrayLiteral("7777")), QStringList(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(livingProcessesWith(QFile::encodeName(m_tool->path())), QStringList(), 3000);
    }
};

QTEST_GUILESS_MAIN(TestEngineKistsm)
#include "tst_engine_kistsm.moc"
