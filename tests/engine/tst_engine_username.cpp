// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QTemporaryDir>

#include "Engine.h"
#include "FakeTool.h"
#include "TestEnv.h"

using Box::CEngine;

// Where get_currentUserName takes the name from: the USERNAME entries of the
// environment first, then "whoami", then the fallback "User".
class TestEngineUserName : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_path;

    void clearUserNameEntries()
    {
        for (const QString &entry : QProcess::systemEnvironment()) {
            if (entry.startsWith(QLatin1String("USERNAME")))
                qunsetenv(entry.section(QLatin1Char('='), 0, 0).toLocal8Bit().constData());
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
    }
    void cleanup()
    {
        clearUserNameEntries();
        qputenv("PATH", m_path);
    }

    void userName_data()
    {
        QTest::addColumn<QStringList>("env");
        // "real": the system's whoami; "none": no whoami on PATH; anything
        // else: a fake whoami printing that text.
        QTest::addColumn<QString>("whoami");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("whoamiRuns");

        QTest::newRow("USERNAME=alice, whoami not asked")
            << QStringList({"USERNAME=alice"}) << "mallory" << "alice" << false;
        QTest::newRow("USERNAME_X=bob counts too")
            << QStringList({"USERNAME_X=bob"}) << "mallory" << "bob" << false;
        QTest::newRow("no USERNAME: the real whoami")
            << QStringList() << "real" << TestEnv::runUser() << true;
        QTest::newRow("no USERNAME: whoami output trimmed")
            << QStringList() << "  carol \n" << "carol" << true;
        QTest::newRow("empty USERNAME falls back to whoami")
            << QStringList({"USERNAME="}) << "carol" << "carol" << true;
        QTest::newRow("whoami prints nothing")
            << QStringList() << "" << "User" << true;
        QTest::newRow("whoami prints only blanks")
            << QStringList() << " \n" << "User" << true;
        QTest::newRow("no whoami at all")
            << QStringList() << "none" << "User" << false;
    }
    void userName()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, whoami);
        QFETCH(QString, expected);
        QFETCH(bool, whoamiRuns);

        clearUserNameEntries();
        for (const QString &e : env)
            qputenv(e.section(QLatin1Char('='), 0, 0).toLocal8Bit().constData(),
                    e.section(QLatin1Char('='), 1).toLocal8Bit());

        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir(bin).removeRecursively();
        QVERIFY(QDir().mkpath(bin));
        FakeTool fake(bin + QStringLiteral("/whoami"));
        if (whoami == QLatin1String("real")) {
            QVERIFY(fake.script("exec /usr/bin/whoami"));
        } else if (whoami != QLatin1String("none")) {
            QVERIFY(fake.exitWith(0, whoami.toLocal8Bit()));
        }
        qputenv("PATH", QFile::encodeName(bin));

        QCOMPARE(CEngine::getInstance()->get_currentUserName(), expected);
        QCOMPARE(fake.ran(), whoamiRuns);
    }
};

QTEST_GUILESS_MAIN(TestEngineUserName)
#include "tst_engine_username.moc"
