// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's date/time settings mapped to time formats, with the settings
// changed from outside through `gsettings set`.
#include "DesktopSettings.h"
#include "WatchSystemTime.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <qgsettings.h>

namespace {
const char *const PanelSchema = "org.tevu.control-center.panel.plugins";

bool schemaInstalled()
{
    return QGSettings::isSchemaInstalled(PanelSchema);
}

bool gsettingsSet(const QString &key, const QString &value)
{
    return QProcess::execute(QStringLiteral("gsettings"),
                             {QStringLiteral("set"), QString::fromLatin1(PanelSchema), key, value})
           == 0;
}

// Waits until this process's view of the settings shows `date` and `hour`.
bool waitForSettings(const QString &date, int hour)
{
    // Polls at most 200 times with 25 ms waits, about five seconds in all, because a write made by
    // another process reaches this one only asynchronously. qWait keeps the event loop running so
    // the backend can deliver the change. The handle opened here is deleted before returning, so
    // each call owns its own.
    QGSettings *settings = DesktopSettings::open(PanelSchema);
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = DesktopSettings::value(settings, QStringLiteral("date")).toString() == date
               && DesktopSettings::value(settings, QStringLiteral("hoursystem")).toInt() == hour;
        if (!seen)
            QTest::qWait(25);
    }
    delete settings;
    return seen;
}
} // namespace

class TestWatchSystemTime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsWithIsoFormat();
    void formatCodes_data();
    void formatCodes();
    void formatsFileTimes_data();
    void formatsFileTimes();
    void unreadableFileKeepsText();
    void hoursystemChangeEmitsUpdateStatus();

private:
    // Holds the sample file for the whole run, so every test reads the same fixed timestamp.
    QTemporaryDir m_dir;
    QString m_file;
};

void TestWatchSystemTime::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The modification time is set to 2021-03-04 15:06:07 local time, which is what the expected
    // strings in startsWithIsoFormat and formatsFileTimes spell out.
    m_file = m_dir.filePath(QStringLiteral("box"));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(15, 6, 7)),
                          QFileDevice::FileModificationTime));
}

void TestWatchSystemTime::startsWithIsoFormat()
{
    // When the schema exists, it is reset to en/24 first, so that the watcher built below starts
    // with code 4 whatever an earlier run left behind.
    if (schemaInstalled()) {
        QVERIFY(gsettingsSet(QStringLiteral("date"), QStringLiteral("'en'")));
        QVERIFY(gsettingsSet(QStringLiteral("hoursystem"), QStringLiteral("24")));
        QVERIFY(waitForSettings(QStringLiteral("en"), 24));
    }
    WatchSystemTime watch;
    QCOMPARE(watch.timeFormat(), 4);
    QString text;
    // With 1, the text becomes the modification time set in initTestCase, so the expected string
    // is that timestamp in the en/24 form.
    watch.updateTime(m_file, text, 1);
    QCOMPARE(text, QStringLiteral("2021-03-04 15:06:07"));
}

void TestWatchSystemTime::formatCodes_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("code");

    // Rows map (date, hour) to a code: cn/12 gives 1, cn/24 gives 2, en/12 gives 3 and en/24 gives
    // 4.
    QTest::newRow("cn 12") << "cn" << 12 << 1;
    QTest::newRow("cn 24") << "cn" << 24 << 2;
    QTest::newRow("en 12") << "en" << 12 << 3;
    QTest::newRow("en 24") << "en" << 24 << 4;
    // Anything else keeps the code the watcher had (4 at start).
    QTest::newRow("unknown date") << "fr" << 12 << 4;
    // 6 is neither 12 nor 24, so this row falls through and keeps the starting code.
    QTest::newRow("unknown hour system") << "cn" << 6 << 4;
}

void TestWatchSystemTime::formatCodes()
{
    if (!schemaInstalled())
        QSKIP("the org.tevu.control-center.panel.plugins schema is not installed "
              "(platform/schemas not built yet); only the default format is checked");
    QFETCH(QString, date);
    QFETCH(int, hour);
    QFETCH(int, code);

    // Every row starts from en/24 so the code before the change is a known 4; the two fall-through
    // rows depend on this.
    QVERIFY(gsettingsSet(QStringLiteral("date"), QStringLiteral("'en'")));
    QVERIFY(gsettingsSet(QStringLiteral("hoursystem"), QStringLiteral("24")));
    QVERIFY(waitForSettings(QStringLiteral("en"), 24));
    WatchSystemTime watch;
    QCOMPARE(watch.timeFormat(), 4);

    QVERIFY(gsettingsSet(QStringLiteral("date"), QStringLiteral("'%1'").arg(date)));
    QVERIFY(gsettingsSet(QStringLiteral("hoursystem"), QString::number(hour)));
    QVERIFY(waitForSettings(date, hour));
    // Called only after the settings have settled, so the comparison does not depend on when the
    // change notification reaches the watcher.
    watch.watch_timeStatus();
    QCOMPARE(watch.timeFormat(), code);
}

void TestWatchSystemTime::formatsFileTimes_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cn 24") << "cn" << 24 << "2021/03/04 15:06:07";
    QTest::newRow("en 24") << "en" << 24 << "2021-03-04 15:06:07";
    // In the 12-hour rows, 15:06:07 becomes pm 03:06:07; cn separates the date with slashes and en
    // with dashes.
    QTest::newRow("cn 12") << "cn" << 12 << "2021/03/04 pm 03:06:07";
    QTest::newRow("en 12") << "en" << 12 << "2021-03-04 pm 03:06:07";
}

void TestWatchSystemTime::formatsFileTimes()
{
    if (!schemaInstalled())
        QSKIP("the org.tevu.control-center.panel.plugins schema is not installed "
              "(platform/schemas not built yet)");
    QFETCH(QString, date);
    QFETCH(int, hour);
    QFETCH(QString, expected);

    QVERIFY(gsettingsSet(QStringLiteral("date"), QStringLiteral("'%1'").arg(date)));
    QVERIFY(gsettingsSet(QStringLiteral("hoursystem"), QString::number(hour)));
    QVERIFY(waitForSettings(date, hour));
    WatchSystemTime watch;
    // Starting from "old" shows that initSystime replaces the text rather than appending to it.
    QString text = QStringLiteral("old");
    watch.initSystime(m_file, text, 1);
    // Lowercasing makes the comparison independent of the case of the AM/PM marker.
    QCOMPARE(text.toLower(), expected);
}

void TestWatchSystemTime::unreadableFileKeepsText()
{
    WatchSystemTime watch;
    // This path is never created, so reading its time fails.
    QString missing = m_dir.filePath(QStringLiteral("gone"));
    QString text = QStringLiteral("2020-01-01 00:00:00");
    // ignoreMessage both hides the warning and makes the test fail if the warning is not printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read the time of"));
    watch.updateTime(missing, text, 1);
    QCOMPARE(text, QStringLiteral("2020-01-01 00:00:00"));

    // The creation time (or, where the file system keeps none, the
    // modification time) in the current format.
    text.clear();
    watch.updateTime(m_file, text, 0);
    // A round trip: the text must parse back under the pattern for the watcher's current code, so
    // any mismatch in layout yields an invalid QDateTime.
    QVERIFY(QDateTime::fromString(text, WatchSystemTime::formatOf(watch.timeFormat())).isValid());
}

void TestWatchSystemTime::hoursystemChangeEmitsUpdateStatus()
{
    if (!schemaInstalled())
        QSKIP("the org.tevu.control-center.panel.plugins schema is not installed "
              "(platform/schemas not built yet)");
    QVERIFY(gsettingsSet(QStringLiteral("date"), QStringLiteral("'en'")));
    QVERIFY(gsettingsSet(QStringLiteral("hoursystem"), QStringLiteral("24")));
    QVERIFY(waitForSettings(QStringLiteral("en"), 24));
    WatchSystemTime watch;
    // Each emission is recorded with its arguments; the first argument is the name of the key that
    // changed.
    QSignalSpy spy(&watch, &WatchSystemTime::updateStatus);

    QVERIFY(gsettingsSet(QStringLiteral("hoursystem"), QStringLiteral("12")));
    // The change comes from another process through the event loop, so the test waits up to 10 s
    // instead of checking at once.
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 10000);
    QCOMPARE(spy.first().at(0).toString(), QStringLiteral("hoursystem"));

    spy.clear();
    QVERIFY(gsettingsSet(QStringLiteral("date"), QStringLiteral("'cn'")));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 10000);
    QCOMPARE(spy.first().at(0).toString(), QStringLiteral("date"));
    watch.watch_timeStatus();
    // The hour system is now 12 and the date is cn, which maps to code 1.
    QCOMPARE(watch.timeFormat(), 1);
}

QTEST_MAIN(TestWatchSystemTime)
#include "tst_watchsystemtime.moc"
