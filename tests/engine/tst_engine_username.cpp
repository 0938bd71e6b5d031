// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QTemporaryDir>

#include "Engine.h"
#include "FakeTool.h"
#include "TestEnv.h"

using Box::CEngine;

// Where get_currentUserName takes the name from: the USERNAME entries of the
// environment first, then the password database. "whoami" is never started:
// the name is asked for on the GUI thread, inside dialogs.
class TestEngineUserName : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // PATH as it was at the start. cleanup restores it after each row has put the fake bin
    // directory in front.
    QByteArray m_path;

    // Unsets every variable whose name starts with USERNAME, USERNAME_X included. The name is the
    // text before the first '='.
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
        QTest::addColumn<QString>("expected");

        // The rows cover an exact entry, a longer name with the same prefix, no entry at all, and
        // an empty value. The last two fall back to the login name.
        QTest::newRow("USERNAME=alice") << QStringList({"USERNAME=alice"}) << "alice";
        QTest::newRow("USERNAME_X=bob counts too") << QStringList({"USERNAME_X=bob"}) << "bob";
        QTest::newRow("no USERNAME: the account's login name") << QStringList() << TestEnv::runUser();
        QTest::newRow("empty USERNAME: the account's login name")
            << QStringList({"USERNAME="}) << TestEnv::runUser();
    }
    void userName()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, expected);

        clearUserNameEntries();
        // Each entry is split at the first '=', so "USERNAME=" sets the variable to an empty
        // value.
        for (const QString &e : env)
            qputenv(e.section(QLatin1Char('='), 0, 0).toLocal8Bit().constData(),
                    e.section(QLatin1Char('='), 1).toLocal8Bit());

        // A whoami that would answer wrongly, and slowly.
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        // The bin directory is emptied and made again for each row.
        QDir(bin).removeRecursively();
        QVERIFY(QDir().mkpath(bin));
        FakeTool fake(bin + QStringLiteral("/whoami"));
        QVERIFY(fake.script("sleep 2; echo mallory"));
        // The fake directory comes first in PATH, so any whoami the engine starts would be this
        // one. fake.ran() being false shows that none was started.
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);

        QCOMPARE(CEngine::getInstance()->get_currentUserName(), expected);
        QVERIFY(!fake.ran());
    }
};

QTEST_GUILESS_MAIN(TestEngineUserName)
#include "tst_engine_username.moc"
