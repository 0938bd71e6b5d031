// SPDX-License-Identifier: GPL-3.0-or-later
// The manager's log must keep what a message is (level, category), must not
// grow without bound, and must not be readable by other users.
#include <QtTest>
#include <tevu-log4qt/tevulog4qt.h>

#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestEnv.h"

namespace {

void logAs(QtMsgType type, const char *category, const QString &text)
{
    // A QMessageLogger with a category name delivers the message to the handler with that
    // category, as a logging category would. The text is passed as a "%s" argument, so the "100%s"
    // in the test text is written literally. Any type other than the first three is logged as
    // critical.
    QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO, category);
    switch (type) {
    case QtDebugMsg: logger.debug("%s", qPrintable(text)); break;
    case QtInfoMsg: logger.info("%s", qPrintable(text)); break;
    case QtWarningMsg: logger.warning("%s", qPrintable(text)); break;
    default: logger.critical("%s", qPrintable(text)); break;
    }
}

QStringList linesOf(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty list, which the callers' isEmpty or last()
    // checks then reject.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    // lstat reports the path itself, not a link target. The -1 returned for a missing path never
    // equals an expected mode.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

} // namespace

class TestTevuLog4qt : public QObject
{
    Q_OBJECT
    QtMessageHandler m_qtestHandler = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        ::umask(0);  // as the manager runs
        // Installing null returns the current handler, QtTest's, which is put straight back and
        // kept. The tests reinstall it after each initTevuLog4qt and logging, so QtTest output no
        // longer goes to the log.
        m_qtestHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_qtestHandler);
    }
    void init()
    {
        // The file backend is set by default so messages land in a file. The other variables are
        // cleared so each test chooses its own location and cap.
        qputenv("TEVU_LOG4QT_BACKEND", "file");
        qunsetenv("TEVU_LOG4QT_FILE");
        qunsetenv("TEVU_LOG4QT_MAX_BYTES");
        qunsetenv("XDG_STATE_HOME");
    }
    // Restores the handler even when a check returned before the test's own reinstall.
    void cleanup() { qInstallMessageHandler(m_qtestHandler); }

    void keepsLevelAndCategory_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("safedesk.engine") << QStringLiteral("debug");
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("default") << QStringLiteral("info");
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("odk.alm") << QStringLiteral("warning");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("safedesk.ui") << QStringLiteral("critical");
    }
    void keepsLevelAndCategory()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, level);
        // With XDG_STATE_HOME unset, the log is expected under ~/.local/state/<name>/<name>.log.
        const QString path = QDir::homePath() + QLatin1String("/.local/state/tstlog/tstlog.log");
        QCOMPARE(initTevuLog4qt(QStringLiteral("tstlog")), 0);
        // Non-Latin characters and a literal "%s" both have to reach the file unchanged.
        const QString text = QStringLiteral("打开保护箱 %1 failed: 100%s").arg(level);
        logAs(QtMsgType(type), category.constData(), text);
        // Restored right after the one message, so QtTest's messages about this row are not
        // written to the log.
        qInstallMessageHandler(m_qtestHandler);

        const QStringList lines = linesOf(path);
        QVERIFY(!lines.isEmpty());
        // The pattern is one non-space token, "name[pid]", the level, the category and ": text".
        // An example is "... tstlog[1234] warning odk.alm: 打开保护箱 warning failed: 100%s". escape()
        // keeps the dots and other special characters in category and text literal.
        const QRegularExpression expected(
            QStringLiteral("^\\S+ tstlog\\[%1\\] %2 %3: %4$")
                .arg(QCoreApplication::applicationPid())
                .arg(level, QRegularExpression::escape(QString::fromLatin1(category)), QRegularExpression::escape(text)));
        // Only the last line is checked, since every row appends to the same file.
        QVERIFY2(expected.match(lines.last()).hasMatch(), qPrintable(lines.last()));
    }

    void location_data()
    {
        QTest::addColumn<QString>("stateHome");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        // createdDirs are the directories the logger must create itself, each with mode 0700. The
        // TEVU_LOG4QT_FILE row only needs its parent created.
        QTest::addColumn<QStringList>("createdDirs");
        const QString home = QDir::homePath();
        QTest::newRow("default") << QString() << QString() << home + QLatin1String("/.local/state/tstloc/tstloc.log")
                                 << QStringList{home + QLatin1String("/.local/state"),
                                                home + QLatin1String("/.local/state/tstloc")};
        QTest::newRow("XDG_STATE_HOME") << home + QLatin1String("/xdg-state") << QString()
                                        << home + QLatin1String("/xdg-state/tstloc/tstloc.log")
                                        << QStringList{home + QLatin1String("/xdg-state"),
                                                       home + QLatin1String("/xdg-state/tstloc")};
        QTest::newRow("TEVU_LOG4QT_FILE") << QString() << home + QLatin1String("/chosen/app.log")
                                          << home + QLatin1String("/chosen/app.log")
                                          << QStringList{home + QLatin1String("/chosen")};
    }
    void location()
    {
        QFETCH(QString, stateHome);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(QStringList, createdDirs);
        for (const QString &dir : createdDirs)
            QDir(dir).removeRecursively();
        if (!stateHome.isEmpty())
            qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
        if (!file.isEmpty())
            qputenv("TEVU_LOG4QT_FILE", QFile::encodeName(file));

        QCOMPARE(initTevuLog4qt(QStringLiteral("tstloc")), 0);
        qWarning("where does this go");
        qInstallMessageHandler(m_qtestHandler);

        QVERIFY(linesOf(expected).last().endsWith(QLatin1String("where does this go")));
        // 0600 although the umask is 0, so the logger must set the mode explicitly.
        QCOMPARE(modeOf(expected), mode_t(0600));
        for (const QString &dir : createdDirs)
            QCOMPARE(modeOf(dir), mode_t(0700));
    }

    // The cap holds for both files, only one old file is kept, and across
    // the rotation no line is lost.
    void rotatesAtCap()
    {
        const QString path = QDir::homePath() + QLatin1String("/rotate/r.log");
        QDir(QDir::homePath() + QLatin1String("/rotate")).removeRecursively();
        qputenv("TEVU_LOG4QT_FILE", QFile::encodeName(path));
        // Each of the 300 lines carries over 50 bytes of text alone, far more than twice the
        // 4096-byte cap, so the file rotates several times.
        qputenv("TEVU_LOG4QT_MAX_BYTES", "4096");
        QCOMPARE(initTevuLog4qt(QStringLiteral("tstrot")), 0);
        const int count = 300;
        for (int i = 0; i < count; ++i)
            qInfo("line %04d %s", i, QByteArray(40, 'x').constData());
        qInstallMessageHandler(m_qtestHandler);

        QVERIFY(QFileInfo(path).size() <= 4096);
        QVERIFY(QFileInfo(path + QLatin1String(".1")).size() <= 4096);
        // The old file must be more than half the cap, so rotation happens only when the file is
        // nearly full.
        QVERIFY(QFileInfo(path + QLatin1String(".1")).size() > 2048);
        QVERIFY(!QFileInfo::exists(path + QLatin1String(".2")));
        QCOMPARE(modeOf(path + QLatin1String(".1")), mode_t(0600));

        // Old file first, then the current one. Their numbers must run without a gap or repeat
        // from the first line kept, which is above 0 since older lines were dropped.
        const QStringList lines = linesOf(path + QLatin1String(".1")) + linesOf(path);
        const QRegularExpression number(QStringLiteral(" line (\\d{4}) "));
        int expected = number.match(lines.first()).captured(1).toInt();
        QVERIFY(expected > 0);
        for (const QString &line : lines)
            QCOMPARE(number.match(line).captured(1).toInt(), expected++);
        // expected ends at 300 only if the last line written, number 299, is present.
        QCOMPARE(expected, count);
    }

    // journald is faked by a socket at its well-known path, inside the
    // harness's private mount namespace.
    void journal()
    {
        if (!TestEnv::isRoot() || qEnvironmentVariable("SAFEDESK_HARNESS_NS") != QLatin1String("1"))
            QSKIP("needs root inside the harness's private mount namespace");
        // A tmpfs over /run, inside the private mount namespace, hides the real journald socket
        // and frees its well-known path for the fake one.
        QCOMPARE(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755"), 0);
        QVERIFY(QDir().mkpath(QStringLiteral("/run/systemd/journal")));
        // journald's native protocol takes one datagram per entry on this socket.
        const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(sock >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "/run/systemd/journal/socket");
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

        const QString path = QDir::homePath() + QLatin1String("/journal-fallback.log");
        // With the backend unset the library chooses for itself, and it is expected to pick the
        // journal when the socket exists. The file is named only as the fallback.
        qunsetenv("TEVU_LOG4QT_BACKEND");
        qputenv("TEVU_LOG4QT_FILE", QFile::encodeName(path));
        QCOMPARE(initTevuLog4qt(QStringLiteral("tstjournal")), 0);
        logAs(QtWarningMsg, "safedesk.daemon", QStringLiteral("into the journal"));
        qInstallMessageHandler(m_qtestHandler);

        QByteArray datagram(65536, '\0');
        // MSG_DONTWAIT makes an empty socket fail the check at once instead of blocking the test.
        const ssize_t n = ::recv(sock, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
        QVERIFY2(n > 0, "nothing reached the journal socket");
        datagram.truncate(int(n));
        // Journal fields are KEY=value lines. PRIORITY 4 is the syslog warning level.
        const QList<QByteArray> fields = datagram.split('\n');
        QVERIFY(fields.contains("MESSAGE=into the journal"));
        QVERIFY(fields.contains("PRIORITY=4"));
        QVERIFY(fields.contains("SYSLOG_IDENTIFIER=tstjournal"));
        QVERIFY(fields.contains("QT_CATEGORY=safedesk.daemon"));
        // The file must not exist, so a message the journal took is not also written to the file.
        QVERIFY(!QFileInfo::exists(path));

        // journald dies (its socket stays behind), then its socket goes too:
        // either way the message lands in the file instead of being lost.
        ::close(sock);
        // The first pass leaves the socket file with nothing bound to it, and the second removes
        // it. Each pass reinitialises the logger and expects the message in the file, in the file
        // backend's format.
        for (const QString &text : {QStringLiteral("journal died"), QStringLiteral("journal is gone")}) {
            if (text == QLatin1String("journal is gone"))
                QCOMPARE(::unlink("/run/systemd/journal/socket"), 0);
            QCOMPARE(initTevuLog4qt(QStringLiteral("tstjournal")), 0);
            logAs(QtCriticalMsg, "safedesk.daemon", text);
            qInstallMessageHandler(m_qtestHandler);
            const QStringList lines = linesOf(path);
            QVERIFY(!lines.isEmpty());
            QVERIFY2(lines.last().endsWith(QLatin1String("critical safedesk.daemon: ") + text), qPrintable(lines.last()));
        }
    }
};

QTEST_GUILESS_MAIN(TestTevuLog4qt)
#include "tst_tevulog4qt.moc"
