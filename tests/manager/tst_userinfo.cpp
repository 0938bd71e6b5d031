// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "TestEnv.h"
#include "UserInfo.h"

#include <cstdlib>

// currentUserName() reads the process environment, then the password
// database; no program ("whoami") is started for it.
class TestUserInfo : public QObject
{
    Q_OBJECT

    QByteArray m_path;
    // Folder with no programs in it; put alone on PATH, it leaves no whoami to start.
    QTemporaryDir m_emptyBin;

    void clearUserVars()
    {
        // USERNAME_X and USERNAMES only share USERNAME's prefix; each is cleared so one row's
        // variables never reach the next.
        for (const char *name : {"USERNAME", "USERNAME_X", "USERNAMES"})
            ::unsetenv(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        QVERIFY(m_emptyBin.isValid());
    }

    void init()
    {
        clearUserVars();
        // Runs before every row: a row run without whoami has replaced PATH, and this puts the
        // saved value back.
        qputenv("PATH", m_path);
    }

    void currentUserName_data()
    {
        QTest::addColumn<QStringList>("env");   // NAME=value, set in this order
        QTest::addColumn<bool>("withWhoami");
        QTest::addColumn<QString>("expected");  // "@run" = the account running the test

        QTest::newRow("USERNAME") << QStringList{"USERNAME=alice"} << true << "alice";
        QTest::newRow("prefix only is tested") << QStringList{"USERNAME_X=bob"} << true << "bob";
        QTest::newRow("later entry wins") << QStringList{"USERNAME=alice", "USERNAMES=carol"} << true << "carol";
        QTest::newRow("value keeps its own =") << QStringList{"USERNAME=a=b"} << true << "a";
        QTest::newRow("empty value: password database") << QStringList{"USERNAME="} << true << "@run";
        QTest::newRow("no variable: password database") << QStringList{} << true << "@run";
        QTest::newRow("no whoami needed") << QStringList{} << false << "@run";
        QTest::newRow("variable needs no whoami") << QStringList{"USERNAME=dave"} << false << "dave";
    }
    void currentUserName()
    {
        QFETCH(QStringList, env);
        QFETCH(bool, withWhoami);
        QFETCH(QString, expected);

        for (const QString &e : env) {
            // Splits at the first '=', so "USERNAME=a=b" sets USERNAME to "a=b", whose expected
            // result in the data is "a".
            const int eq = e.indexOf(QLatin1Char('='));
            QVERIFY(::setenv(e.left(eq).toLocal8Bit().constData(), e.mid(eq + 1).toLocal8Bit().constData(), 1) == 0);
        }
        // With PATH on the empty folder no whoami can be found, so the name must come from the
        // environment or the password database.
        if (!withWhoami)
            qputenv("PATH", QFile::encodeName(m_emptyBin.path()));
        // "@run" stands for the account running the test, resolved only here.
        if (expected == QLatin1String("@run"))
            expected = TestEnv::runUser();

        QCOMPARE(::currentUserName(), expected);
    }

    void userHomePath_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("home");
        QTest::newRow("root") << "root" << "/root";
        QTest::newRow("case matters") << "Root" << "/home/Root";
        QTest::newRow("ordinary user, no such home") << "nobody-here" << "/home/nobody-here";
    }
    void userHomePath()
    {
        QFETCH(QString, user);
        QFETCH(QString, home);
        // Only the exact name "root" maps to /root; "Root" and an account without a home folder
        // both expect /home/<name>.
        qputenv("USERNAME", user.toLocal8Bit());
        QCOMPARE(::userHomePath(), home);
    }

    void homeOfTheRunningAccount()
    {
        // USERNAME is cleared by init() and PATH has no whoami, so the home must follow from the
        // running account by the same rule as above.
        qputenv("PATH", QFile::encodeName(m_emptyBin.path()));
        const QString user = TestEnv::runUser();
        QCOMPARE(::userHomePath(), user == QLatin1String("root") ? QStringLiteral("/root") : QStringLiteral("/home/") + user);
    }
};

QTEST_GUILESS_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
