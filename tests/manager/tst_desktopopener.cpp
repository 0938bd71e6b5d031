// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a folder when the desktop has nothing to open it with: the opener
// the desktop would start (xdg-open) is a script first on PATH that exits
// as each case needs, and the window tells the user, naming the folder.
#include <QtTest>

#include "BoxMessageBox.h"
#include "BoxOpener.h"
#include "DesktopOpener.h"
#include "ModalDriver.h"
#include "Vaultry.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>

#include <kistadm.h>

namespace {

const char kOpenerScript[] = "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" >> \"$FAKE_OPENER_RECORD\"\n"
                             "case \"$FAKE_OPENER_RESULT\" in\n"
                             "crash) kill -SEGV $$ ;;\n"
                             "esac\n"
                             "exit \"$FAKE_OPENER_RESULT\"\n";

} // namespace

class TestDesktopOpener : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    QString record() const { return m_dir.filePath(QStringLiteral("record")); }
    QStringList recorded() const
    {
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // PATH holding only the fake opener's folder, with or without it.
    void useOpener(bool present)
    {
        const QString bin = m_dir.filePath(present ? QStringLiteral("bin") : QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(bin));
        if (present) {
            QFile script(bin + QStringLiteral("/xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write(kOpenerScript);
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        // /bin for the script's own shell; it holds no opener nor browser.
        qputenv("PATH", QFile::encodeName(bin) + (present ? ":/bin" : ""));
    }
    QString folder() const { return m_dir.filePath(QStringLiteral("box folder #1")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(folder()));
        m_path = qEnvironmentVariable("PATH");
        qputenv("FAKE_OPENER_RECORD", QFile::encodeName(record()));
        // Qt's own fallbacks when there is no xdg-open.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    void init() { QFile::remove(record()); }
    void cleanup() { qputenv("PATH", m_path.toLocal8Bit()); }

    // What the opener answers decides whether a failure is reported; the
    // folder goes to it as its path.
    void openerVerdict_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("fails");
        QTest::newRow("opened") << true << "0" << false;
        QTest::newRow("no handler for folders") << true << "3" << true;
        QTest::newRow("handler failed") << true << "4" << true;
        QTest::newRow("opener crashed") << true << "crash" << true;
        QTest::newRow("no opener at all") << false << "0" << true;
    }
    void openerVerdict()
    {
        QFETCH(bool, present);
        QFETCH(QString, result);
        QFETCH(bool, fails);
        useOpener(present);
        qputenv("FAKE_OPENER_RESULT", result.toLatin1());
        DesktopOpener opener;
        opener.install();
        QSignalSpy failed(&opener, &DesktopOpener::signal_openFailed);
        if (fails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the desktop could not open ")));

        QVERIFY(QDesktopServices::openUrl(QUrl::fromLocalFile(folder())));
        // Done once the opener's process is gone.
        QTRY_VERIFY(opener.findChildren<QProcess *>().isEmpty());
        QCOMPARE(failed.count(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(failed.first().first().toUrl(), QUrl::fromLocalFile(folder()));
        QCOMPARE(recorded(), present ? QStringList{folder()} : QStringList());
    }

    // Opening a box from the window ends in a message naming its folder.
    void windowNamesTheFolder()
    {
        QCOMPARE(box_init(), 0);
        useOpener(true);
        qputenv("FAKE_OPENER_RESULT", "3");
        DesktopOpener opener;
        opener.install();
        Vaultry window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString shown;
        ModalDriver driver("BoxMessageBox");
        driver.setHandler([&shown](QWidget *box) {
            for (QLabel *label : box->findChildren<QLabel *>())
                shown += label->text() + QLatin1Char('\n');
            box->close();
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the desktop could not open ")));
        QCOMPARE(BoxOpener::open(folder()), 0);
        QTRY_COMPARE(driver.seen(), 1);
        QVERIFY2(shown.contains(QStringLiteral("could not open the folder ") + folder()), qPrintable(shown));
        // Nothing was opened: no file manager is to take the folder for a box.
        QVERIFY(!QFile::exists(QFile::decodeName(BoxOpener::markerPath())));
    }
};

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
