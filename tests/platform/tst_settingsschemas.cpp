// SPDX-License-Identifier: GPL-3.0-or-later
// The settings schemas as DesktopSettings reads them: installed defaults,
// changes made by another process, and the fallback when a desktop has no
// such schema (where a bare QGSettings would abort the program).
//
// "--missing" makes the binary print what DesktopSettings gives without any
// schema and exit 0 when it gave both null settings objects.
#include <QtTest>
#include <QVariant>
#include <qgsettings.h>

#include "DesktopSettings.h"

namespace {

QString fallbackReport()
{
    // Both objects are kept open while all three keys are read, and each one goes through
    // DesktopSettings::value, including a null object. The result is the fallback values, e.g. "11
    // en 24".
    QGSettings *style = DesktopSettings::open(DesktopSettings::StyleSchema);
    QGSettings *panel = DesktopSettings::open(DesktopSettings::PanelSchema);
    const QString report = QStringLiteral("%1 %2 %3")
                               .arg(DesktopSettings::value(style, QStringLiteral("systemFontSize")).toInt())
                               .arg(DesktopSettings::value(panel, QStringLiteral("date")).toString())
                               .arg(DesktopSettings::value(panel, QStringLiteral("hoursystem")).toInt());
    // Computed before the deletes. Deleting a null pointer does nothing, so both deletes are fine
    // whether or not a schema was found.
    const bool bothNull = !style && !panel;
    delete style;
    delete panel;
    // The values are returned only when both open() calls gave null. Otherwise a fixed text is
    // returned, and because it does not start with "11", main() turns it into exit 1.
    return bothNull ? report : QStringLiteral("schema unexpectedly installed");
}

// Runs the gsettings command-line tool with its output forwarded to ours. The result is its exit
// code, or -1 on a crash or after 10 s without finishing, so any comparison with 0 fails in those
// cases too.
int gsettings(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("gsettings"), args);
    if (!p.waitForFinished(10000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestSettingsSchemas : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void installedDefaults_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Keys here use the camelCase form that keys() and value() take, e.g. "systemFontSize".
        // The gsettings tool takes the dashed schema name instead (see followsChanges_data).
        QTest::newRow("systemFontSize") << QByteArray(DesktopSettings::StyleSchema) << QStringLiteral("systemFontSize")
                                        << QVariant(11);
        QTest::newRow("date") << QByteArray(DesktopSettings::PanelSchema) << QStringLiteral("date")
                              << QVariant(QStringLiteral("en"));
        QTest::newRow("hoursystem") << QByteArray(DesktopSettings::PanelSchema) << QStringLiteral("hoursystem")
                                    << QVariant(24);
    }
    void installedDefaults()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // QScopedPointer deletes the settings object at the end of each row, also when a QVERIFY
        // returns early.
        QScopedPointer<QGSettings> settings(DesktopSettings::open(schema));
        QVERIFY(settings);
        // On failure the message lists the keys the schema does have, which tells a wrong key name
        // apart from a wrong schema.
        QVERIFY2(settings->keys().contains(key), qPrintable(settings->keys().join(QLatin1Char(' '))));
        QCOMPARE(DesktopSettings::value(settings.data(), key), expected);
        // A key the schema lacks falls back instead of failing.
        QVERIFY(!DesktopSettings::value(settings.data(), QStringLiteral("noSuchKey")).isValid());
    }

    void followsChanges_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("schemaKey");
        QTest::addColumn<QString>("text");
        // schemaKey is the dashed name passed to gsettings, key is the name value() and the
        // changed signal use, and text is passed verbatim as the value argument of "gsettings
        // set".
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("systemFontSize") << QByteArray(DesktopSettings::StyleSchema) << QStringLiteral("system-font-size")
                                        << QStringLiteral("14") << QStringLiteral("systemFontSize") << QVariant(14);
        QTest::newRow("date") << QByteArray(DesktopSettings::PanelSchema) << QStringLiteral("date")
                              << QStringLiteral("cn") << QStringLiteral("date") << QVariant(QStringLiteral("cn"));
        QTest::newRow("hoursystem") << QByteArray(DesktopSettings::PanelSchema) << QStringLiteral("hoursystem")
                                    << QStringLiteral("12") << QStringLiteral("hoursystem") << QVariant(12);
    }
    void followsChanges()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, schemaKey);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QScopedPointer<QGSettings> settings(DesktopSettings::open(schema));
        QVERIFY(settings);
        // Attached before the other process writes, so no change notification can arrive
        // unrecorded.
        QSignalSpy changed(settings.data(), &QGSettings::changed);

        QCOMPARE(gsettings({QStringLiteral("set"), QString::fromLatin1(schema), schemaKey, text}), 0);
        // A reset from an earlier row may still be on its way; only our key counts.
        const auto keysChanged = [&] {
            QStringList keys;
            // The first argument of each recorded emission is the changed key. Collecting them all
            // lets a notification for a different key be ignored.
            for (const QList<QVariant> &args : qAsConst(changed))
                keys << args.first().toString();
            return keys;
        };
        // QTRY_ runs the event loop for up to 5 s, which is what lets the notification from the
        // gsettings process be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(keysChanged().contains(key), 5000);
        QCOMPARE(DesktopSettings::value(settings.data(), key), expected);

        // Resetting restores the installed default for later rows and for installedDefaults. It is
        // skipped when an earlier QCOMPARE fails, because that returns from the function.
        QCOMPARE(gsettings({QStringLiteral("reset"), QString::fromLatin1(schema), schemaKey}), 0);
    }

    void missingSchemaFallsBack()
    {
        // The child runs in an environment where no schema can be found: GSETTINGS_SCHEMA_DIR is
        // removed, and both XDG data locations point to this empty temporary directory.
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), empty.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), empty.path());
        QProcess child;
        child.setProcessEnvironment(env);
        // Reading the settings in a separate process keeps a missing-schema abort from ending the
        // test runner itself.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--missing")});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // Only the last non-empty stdout line is compared. "11 en 24" is what fallbackReport
        // prints when both settings objects were null.
        QCOMPARE(lines.last(), QStringLiteral("11 en 24"));
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // The child mode used by missingSchemaFallsBack. Its exit is 0 only for a report starting with
    // "11", which the fallback font size gives.
    if (argc > 1 && qstrcmp(argv[1], "--missing") == 0) {
        QCoreApplication app(argc, argv);
        const QString report = fallbackReport();
        QTextStream(stdout) << report << Qt::endl;
        return report.startsWith(QLatin1String("11")) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestSettingsSchemas test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsschemas.moc"
