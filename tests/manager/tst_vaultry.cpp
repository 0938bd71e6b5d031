// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server, over boxes made through the box
// administration library in the test account's throwaway home.
#include <QtTest>

#include "BoxListFault.h"
#include "BoxTableWidget.h"
#include "PrivateBoxListWidget.h"
#include "TestEnv.h"
#include "UserInfo.h"
#include "Vaultry.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTableView>
#include <QTextDocument>

#include <BoxProxyOpreation.h>
#include <kistadm.h>
#include <unistd.h>

namespace {
const char kWatcher[] = "/tmp/box-watcher";
const QString kManual = QStringLiteral("/usr/share/safedesk/Ondrel文件保护箱帮助手册.pdf");

void removeAllBoxes()
{
    box_info_list *head = nullptr;
    if (box_get_list(BOX_LIST_ALL, &head) < 0)
        return;
    QList<QByteArray> names;
    for (box_info_list *n = head; n; n = n->next)
        names << QByteArray(n->info.name);
    box_info_list_destroy(head);
    for (const QByteArray &name : names)
        box_delete(name.constData());
}

bool createBoxes(const QStringList &names)
{
    for (const QString &name : names)
        if (box_create(name.toUtf8().constData()) != 0)
            return false;
    return true;
}

QLabel *statusLabel(Vaultry &w)
{
    return w.findChild<QLabel *>(QStringLiteral("statusLabel"));
}

QStackedWidget *pages(Vaultry &w)
{
    return w.findChild<QStackedWidget *>();
}

bool showsTable(Vaultry &w)
{
    return qobject_cast<BoxTableWidget *>(pages(w)->currentWidget()) != nullptr;
}

bool showsIcons(Vaultry &w)
{
    return pages(w)->currentWidget()->findChild<PrivateBoxListWidget *>() != nullptr;
}

// Runs `action`, which is expected to show one modal prompt, and returns
// the prompt's text after closing it.
QString promptOf(const std::function<void()> &action)
{
    QString text;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || qstrcmp(modal->metaObject()->className(), "BoxMessageBox") != 0)
            return;
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (label->wordWrap())
                text = label->text();
        seen = true;
        modal->close();
    });
    poll.start(50);
    action();
    poll.stop();
    return seen ? text : QStringLiteral("<no prompt>");
}

// Another process announces a change, as operations of other programs do.
void announceFromOtherProcess(bool replaceFile = false)
{
    const QString script = replaceFile
        ? QStringLiteral("printf %s $$ > /tmp/box-watcher.new && mv -f /tmp/box-watcher.new /tmp/box-watcher")
        : QStringLiteral("printf %s $$ > /tmp/box-watcher");
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

// A notice written by another process of this user through the library,
// as another manager window or an operation in the file manager does.
void notifyFromOtherProcess()
{
    QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--notify")});
}

QSlider *slider(Vaultry &w)
{
    return w.findChild<QSlider *>(QStringLiteral("viewSlider"));
}

int runGuideService(int argc, char **argv);
} // namespace

// Stands in for the desktop's user-guide service on the session bus.
class GuideService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.guide.hotel")
public:
    explicit GuideService(const QString &record)
        : m_record(record)
    {
    }
public Q_SLOTS:
    void showGuide(const QString &app)
    {
        QFile f(m_record);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(app.toUtf8() + '\n');
    }
private:
    QString m_record;
};

class TestVaultry : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // The desktop's handler for local files, replaced for the test.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(box_init(), 0);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        // The window watches the notification file that start-up creates.
        QFile f(QString::fromLatin1(kWatcher));
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.setPermissions(QFileDevice::Permissions(0x6666));
    }

    void init()
    {
        removeAllBoxes();
        m_opened.clear();
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void windowBasics()
    {
        Vaultry w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Dazi Dade"));
        QCOMPARE(w.size(), QSize(1000, 640));
        auto *menu = w.findChild<QMenu *>(QStringLiteral("mainMenu"));
        QVERIFY(menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, QStringList({QStringLiteral("Help"), QStringLiteral("About"), QStringLiteral("Exit")}));
    }

    void statusLine_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("welcome");
        QTest::newRow("none") << QStringList() << QStringLiteral("Dazi Dade: 0 item") << true;
        QTest::newRow("one") << QStringList({QStringLiteral("one")}) << QStringLiteral("Dazi Dade: 1 item") << false;
        QTest::newRow("two") << QStringList({QStringLiteral("one"), QStringLiteral("two")})
                             << QStringLiteral("Dazi Dade: 2 items") << false;
    }
    void statusLine()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        QFETCH(bool, welcome);
        QVERIFY(createBoxes(boxes));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(statusLabel(w)->text(), status);
        QCOMPARE(statusLabel(w)->toolTip(), status);
        QCOMPARE(showsIcons(w), !welcome);
        // The slider is of no use without a box.
        QCOMPARE(w.findChild<QSlider *>(QStringLiteral("viewSlider"))->isVisible(), !welcome);
    }

    void sliderSwitchesViews()
    {
        QVERIFY(createBoxes({QStringLiteral("a1"), QStringLiteral("b2")}));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *slider = w.findChild<QSlider *>(QStringLiteral("viewSlider"));
        QCOMPARE(slider->value(), 16);
        QVERIFY(showsIcons(w));

        slider->setValue(15);
        QVERIFY(showsTable(w));
        auto *table = w.findChild<BoxTableWidget *>();
        QCOMPARE(table->findChild<QTableView *>()->iconSize(), QSize(15 / 2 + 16, 15 / 2 + 16));
        QCOMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 2 items"));

        slider->setValue(16);
        QVERIFY(showsIcons(w));
        auto *icons = w.findChild<PrivateBoxListWidget *>()->findChild<QListWidget *>();
        QCOMPARE(icons->iconSize(), QSize(16 + 24, 16 + 24));
        QCOMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 2 items"));

        slider->setValue(40);
        QVERIFY(showsIcons(w));
        QCOMPARE(icons->iconSize(), QSize(40 + 24, 40 + 24));
    }

    // Every action that needs a box says so when none is selected, and in
    // the table the texts carry their own message ids.
    void promptsWithoutSelection_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("prompt");
        const QString setting = QStringLiteral("Please select the Dazi Dade that requires password setting !");
        for (bool table : {false, true}) {
            const char *mode = table ? "table: " : "icons: ";
            auto row = [&](const char *name, int action, const QString &prompt) {
                QTest::newRow((QByteArray(mode) + name).constData()) << table << action << prompt;
            };
            row("delete", 4, QStringLiteral("Please select the Dazi Dade to be deleted! "));
            row("password setting", 2, table ? setting + QLatin1Char(' ') : setting);
            row("unlock", 0, QStringLiteral("Please select the Dazi Dade to be mounted! "));
            row("lock", 1, QStringLiteral("Please select the Dazi Dade to be Locked! "));
            row("rename", 5, QStringLiteral("Please select the Dazi Dade that needs to be renamed! "));
            row("open", 6, table ? setting + QLatin1Char(' ') : setting);
        }
    }
    void promptsWithoutSelection()
    {
        QFETCH(bool, table);
        QFETCH(int, action);
        QFETCH(QString, prompt);
        QVERIFY(createBoxes({QStringLiteral("p1")}));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (table)
            w.findChild<QSlider *>(QStringLiteral("viewSlider"))->setValue(10);
        QCOMPARE(promptOf([&] { w.slot_right_menu_func_triggered(action); }), prompt);
        // Codes the window does not handle show nothing.
        QCOMPARE(promptOf([&] { w.slot_right_menu_func_triggered(3); }), QStringLiteral("<no prompt>"));
    }

    // Another process's change reloads once; this process's own change not
    // at all; a file replaced by rename stays watched.
    void notificationFile()
    {
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshes(&w, &Vaultry::signal_firstBlankPage);
        QCOMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 0 item"));

        QVERIFY(createBoxes({QStringLiteral("late")}));
        announceFromOtherProcess();
        QTRY_COMPARE(refreshes.count(), 1);
        QTest::qWait(300);
        QCOMPARE(refreshes.count(), 1);
        QCOMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 1 item"));

        QCOMPARE(w.notifyBoxWatcher(), 0);
        QFile f(QString::fromLatin1(kWatcher));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray::number(qlonglong(getpid())));
        QTest::qWait(500);
        QCOMPARE(refreshes.count(), 1);

        announceFromOtherProcess(true);
        QTRY_COMPARE(refreshes.count(), 2);
        QTest::qWait(300);
        QCOMPARE(refreshes.count(), 2);
        announceFromOtherProcess();
        QTRY_COMPARE(refreshes.count(), 3);
    }

    // Any local account can write the shared file; writing it faster than
    // the settling delay must not put everybody's refresh off for ever.
    void notificationDelayIsBounded()
    {
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshes(&w, &Vaultry::signal_firstBlankPage);
        QProcess flood;
        flood.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("while :; do printf %s $$ > /tmp/box-watcher; done")});
        QVERIFY(flood.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(refreshes.count() > 0, 10000);
        QCOMPARE(flood.state(), QProcess::Running);
        flood.kill();
        flood.waitForFinished();
    }

    // The shared file may be missing at start or removed later (a cleaner of
    // /tmp); once it is back, changes reach the window again.
    void notificationFileComesBack_data()
    {
        QTest::addColumn<bool>("missingAtStart");
        QTest::newRow("removed while running") << false;
        QTest::newRow("missing at start") << true;
    }
    void notificationFileComesBack()
    {
        QFETCH(bool, missingAtStart);
        auto restore = qScopeGuard([] { QFile(QString::fromLatin1(kWatcher)).open(QIODevice::ReadWrite); });
        if (missingAtStart)
            QVERIFY(QFile::remove(QString::fromLatin1(kWatcher)));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshes(&w, &Vaultry::signal_firstBlankPage);
        if (!missingAtStart) {
            QVERIFY(QFile::remove(QString::fromLatin1(kWatcher)));
            QTest::qWait(200);
        }
        const int before = refreshes.count();
        QVERIFY(createBoxes({QStringLiteral("back")}));
        announceFromOtherProcess();
        QTRY_VERIFY(refreshes.count() > before);
        QTRY_COMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 1 item"));
        // And the file is watched again, not only its folder.
        const int again = refreshes.count();
        QTest::qWait(200);
        announceFromOtherProcess();
        QTRY_VERIFY(refreshes.count() > again);
    }

    // Another account can take the shared file (first to make it in sticky
    // /tmp, with a mode that shuts others out). The user's own windows still
    // hear each other through the private channel.
    void takenSharedFileKeepsOwnWindowsInStep()
    {
        QFile shared(QString::fromLatin1(kWatcher));
        QVERIFY(shared.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        auto restore = qScopeGuard([&] { shared.setPermissions(QFileDevice::Permissions(0x6666)); });
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshes(&w, &Vaultry::signal_firstBlankPage);
        QVERIFY(createBoxes({QStringLiteral("private")}));
        notifyFromOtherProcess();
        QTRY_COMPARE(refreshes.count(), 1);
        QCOMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 1 item"));
        // The channel carries the pid too: the window's own notice is no news.
        QVERIFY(w.notifyBoxWatcher() != 0);
        QTest::qWait(300);
        QCOMPARE(refreshes.count(), 1);
    }

    // The box tool and other programs change boxes without a notice; the
    // box folder itself tells the window.
    void boxFolderChangesRefresh()
    {
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(100);
        QVERIFY(createBoxes({QStringLiteral("tool1")}));
        QTRY_COMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 1 item"));
        QVERIFY(createBoxes({QStringLiteral("tool2")}));
        QTRY_COMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 2 items"));
        QCOMPARE(box_delete("tool1"), 0);
        QTRY_COMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 1 item"));
    }

    // Without ~/.box the other changes of the home folder are none of the
    // window's business: no new start of the library, no reload.
    void homeChangesWithoutBoxFolder()
    {
        const QString boxDir = QDir::homePath() + QStringLiteral("/.box");
        QVERIFY(QDir(boxDir).removeRecursively());
        auto restore = qScopeGuard([] { box_init(); });
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy refreshes(&w, &Vaultry::signal_firstBlankPage);
        QTest::qWait(200);
        // The window watches the account's home as the password database
        // names it, and the folder the library keeps ~/.box in.
        QStringList homes{QDir::homePath()};
        if (QFileInfo(userHomePath()).isWritable())
            homes << userHomePath();
        for (int i = 0; i < 3; ++i) {
            for (const QString &home : homes) {
                QFile f(home + QStringLiteral("/safedesk-note%1").arg(i));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.close();
                QVERIFY(f.remove());
            }
            QTest::qWait(150);
        }
        QTest::qWait(200);
        QCOMPARE(refreshes.count(), 0);
        QVERIFY(!QFileInfo::exists(boxDir));
    }

    // Changes seen while the table showed reach the icon page when the
    // slider brings it back.
    void iconPageCurrentAfterTable()
    {
        QVERIFY(createBoxes({QStringLiteral("first")}));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        slider(w)->setValue(10);
        QVERIFY(showsTable(w));
        QVERIFY(createBoxes({QStringLiteral("second")}));
        announceFromOtherProcess();
        QTRY_COMPARE(w.findChild<BoxTableWidget *>()->boxCount(), 2);
        slider(w)->setValue(40);
        QVERIFY(showsIcons(w));
        QCOMPARE(w.findChild<PrivateBoxListWidget *>()->boxCount(), 2);
        QCOMPARE(statusLabel(w)->text(), QStringLiteral("Dazi Dade: 2 items"));
    }

    // Dragging within the table only rescales; the boxes are read again
    // when the view changes, not on every step.
    void sliderDragReadsOnce()
    {
        QVERIFY(createBoxes({QStringLiteral("d1"), QStringLiteral("d2")}));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(100);
        const int before = BoxListFault::calls();
        for (int v = 15; v >= 1; --v)
            slider(w)->setValue(v);
        QVERIFY(showsTable(w));
        QCOMPARE(BoxListFault::calls() - before, 1);
        QCOMPARE(w.findChild<BoxTableWidget *>()->findChild<QTableView *>()->iconSize(), QSize(1 / 2 + 16, 1 / 2 + 16));
    }

    // Names are shown as typed wherever they appear.
    void boxNamesShownAsTyped()
    {
        const QString name = QStringLiteral("<b>x<img src=y>");
        QVERIFY(createBoxes({name}));
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *icons = w.findChild<PrivateBoxListWidget *>()->findChild<QListWidget *>();
        QCOMPARE(icons->count(), 1);
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, icons->visualItemRect(icons->item(0)).center());
        QLabel *status = statusLabel(w);
        QCOMPARE(status->text(), QStringLiteral("Dazi Dade: ") + name);
        QCOMPARE(status->textFormat(), Qt::PlainText);
        // Qt renders a tool tip that looks like markup as rich text.
        for (const QString &tip : {status->toolTip(), icons->item(0)->toolTip()}) {
            QString shown = tip;
            if (Qt::mightBeRichText(tip)) {
                QTextDocument doc;
                doc.setHtml(tip);
                shown = doc.toPlainText();
            }
            QVERIFY2(shown.endsWith(name), qPrintable(tip));
        }
    }

    void f1OpensLocalManual()
    {
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(m_opened, QList<QUrl>({QUrl::fromLocalFile(kManual)}));
    }

private:
    QList<QUrl> m_opened;
};

// Help, in a process that has a session bus from its start (Qt takes the
// bus once per process): without the desktop's guide service Help opens the
// local manual; with it, Help asks the service and F1 still opens the local
// manual.
class TestVaultryHelp : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (m_guide.state() != QProcess::NotRunning) {
            m_guide.kill();
            m_guide.waitForFinished();
        }
    }

    void help()
    {
        Vaultry w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction *help = w.findChild<QMenu *>(QStringLiteral("mainMenu"))->actions().at(0);

        help->trigger();
        QCOMPARE(m_opened, QList<QUrl>({QUrl::fromLocalFile(kManual)}));
        QVERIFY(guideCalls().isEmpty());
        m_opened.clear();

        QVERIFY(startGuide());
        help->trigger();
        QVERIFY(m_opened.isEmpty());
        QTRY_COMPARE(guideCalls(), QStringList({QStringLiteral("safedesk")}));
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(m_opened, QList<QUrl>({QUrl::fromLocalFile(kManual)}));
        QCOMPARE(guideCalls(), QStringList({QStringLiteral("safedesk")}));
    }

private:
    QString guideRecord() const { return QDir::homePath() + QStringLiteral("/guide-calls"); }
    QStringList guideCalls() const
    {
        QFile f(guideRecord());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The guide service runs in a child process: the window's call blocks,
    // so the service cannot share its thread.
    bool startGuide()
    {
        m_guide.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--guide-service"), guideRecord()});
        const QString name = QStringLiteral("com.ondrelUserGuide.hotel_%1").arg(getuid());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered(name))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QList<QUrl> m_opened;
    QProcess m_guide;
};

namespace {
int runGuideService(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GuideService service(QString::fromLocal8Bit(argv[2]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/"), &service, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("com.ondrelUserGuide.hotel_%1").arg(getuid())))
        return 1;
    return app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--guide-service") == 0)
        return runGuideService(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--notify") == 0)
        return BoxProxyOpreation::notify_boxGui();
    if (argc >= 2 && qstrcmp(argv[1], "--with-session-bus") == 0) {
        QApplication app(argc, argv);
        TestVaultryHelp test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc - 1, argv + 1);
    }
    QApplication app(argc, argv);
    TestVaultry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vaultry.moc"
