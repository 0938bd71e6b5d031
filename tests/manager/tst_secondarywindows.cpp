// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "AboutDialog.h"
#include "BoxBlankPage.h"
#include "BoxMessageBox.h"
#include "TitleBar.h"
#include "safedesk_version.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// Looks only among the box's children named "MessageBoxBtn" and returns the first whose text
// matches, or nullptr when none does; messageTypes catches the null case with QVERIFY(ok &&
// cancel) before using either button.
QPushButton *button(QWidget *box, const QString &text)
{
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>("MessageBoxBtn");
    for (QPushButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// A path that fails to load gives a null image, and two null images compare equal, which is why
// messageTypes checks the expected image for null before comparing.
QImage image(const QString &path)
{
    // Through a pixmap, as the label holds it, so that both sides get the
    // same conversion for the screen.
    return QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// m_path keeps the PATH the test started with, because aboutVersion replaces it with the scratch
// bin directory and cleanup must put it back after every row.
class TestSecondaryWindows : public QObject
{
    Q_OBJECT
    QByteArray m_path;
    // Holds the fake rpm and dpkg-query scripts that aboutVersion writes for each data row;
    // initTestCase checks that it was created.
    QTemporaryDir m_bin;

    // Writes an owner-executable shell script under the given name; an empty script means the tool
    // is absent, so the earlier copy is removed first and nothing new is written, and a previous
    // row's tool never carries over.
    void fakeTool(const QString &name, const QByteArray &script)
    {
        const QString tool = m_bin.filePath(name);
        QFile::remove(tool);
        if (script.isEmpty())
            return;
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The row's data supplies only the script body; the interpreter line is added here.
        f.write("#!/bin/sh\n" + script);
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bin.isValid());
        // Read once, before any row has changed it.
        m_path = qgetenv("PATH");
    }
    // Runs after every test function and data row, so the restricted PATH from aboutVersion never
    // reaches the next row or test.
    void cleanup() { qputenv("PATH", m_path); }

    void messageTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QPoint>("confirmAt");
        QTest::addColumn<bool>("withCancel");
        // With a Cancel button, Confirm moves left to x 100 and Cancel sits at 260, both 140 wide;
        // alone, Confirm is centred in the 500-wide box: (500 - 140) / 2 = 180.
        QTest::newRow("prompt") << 0 << "Prompt" << ":/images/image/remind.png" << QPoint(180, 238) << false;
        QTest::newRow("ask") << 1 << "Ask" << ":/images/image/question_icon.png" << QPoint(100, 238) << true;
        QTest::newRow("warning") << 2 << "Warning" << ":/images/image/waring.png" << QPoint(180, 238) << false;
        QTest::newRow("complete") << 3 << "Complete" << ":/images/image/finish.png" << QPoint(180, 238) << false;
        // Any type outside 0 to 3 is expected to get the "Complete" title and icon.
        QTest::newRow("unknown is complete") << -7 << "Complete" << ":/images/image/finish.png" << QPoint(180, 238) << false;
    }
    void messageTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QPoint, confirmAt);
        QFETCH(bool, withCancel);

        auto *box = new BoxMessageBox;
        // A box used for an "Ask" before must not keep its "Cancel".
        box->setMessage(1, "first");
        // This second call must replace the title, icon and buttons set by the "Ask" above.
        box->setMessage(type, "Short text");
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));

        QCOMPARE(box->size(), QSize(500, 320));
        QCOMPARE(box->windowTitle(), QStringLiteral("Dazi Dade"));
        auto *bar = box->findChild<TitleBar *>();
        // The title bar is hidden, yet its label must still carry the title chosen by the type.
        QVERIFY(bar && bar->isHidden());
        QCOMPARE(bar->titleLabel()->text(), title);

        auto *iconLabel = box->findChild<QLabel *>("MessageIconLabel");
        QVERIFY(iconLabel);
        QVERIFY(!image(icon).isNull());
        QCOMPARE(iconLabel->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32), image(icon));

        QPushButton *ok = button(box, "Confirm");
        QPushButton *cancel = button(box, "Cancel");
        // Both buttons exist for every type; only the visibility of Cancel changes.
        QVERIFY(ok && cancel);
        QCOMPARE(ok->pos(), confirmAt);
        QCOMPARE(ok->size(), QSize(140, 34));
        QCOMPARE(cancel->isVisible(), withCancel);
        if (withCancel)
            QCOMPARE(cancel->pos(), QPoint(260, 238));
        box->close();
    }

    void textAlignment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("horizontal");
        // The second row repeats a sentence three times, so it cannot fit on one line of the
        // 380-pixel word-wrapped label and is expected at the left.
        QTest::newRow("short text is centred") << "Dazi Dade \"a\" failed to delete." << int(Qt::AlignHCenter);
        QTest::newRow("long text starts at the left")
            << QString("Please select the Dazi Dade that requires password setting ! ").repeated(3)
            << int(Qt::AlignLeft);
    }
    void textAlignment()
    {
        QFETCH(QString, text);
        QFETCH(int, horizontal);
        auto *box = new BoxMessageBox;
        box->setMessage(0, text);
        auto *label = box->findChild<QLabel *>("MessageTextLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->width(), 380);
        QVERIFY(label->wordWrap());
        // Only the horizontal bits are compared with the row; the vertical centring is checked on
        // the next line.
        QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), horizontal);
        QVERIFY(label->alignment() & Qt::AlignVCenter);
        box->close();
    }

    // showMessage() runs modally, reports the button, and the box is gone.
    void showMessageRunsModally_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("confirm a prompt") << 0 << "Confirm" << int(QDialog::Accepted);
        QTest::newRow("cancel a question") << 1 << "Cancel" << int(QDialog::Rejected);
    }
    void showMessageRunsModally()
    {
        QFETCH(int, type);
        QFETCH(QString, press);
        QFETCH(int, result);
        // A QPointer, so the final check can see the box become null once it has deleted itself.
        QPointer<BoxMessageBox> box = new BoxMessageBox;
        bool wasModal = false;
        // A zero-delay timer fires inside showMessage's modal event loop, after the box is shown;
        // the click then ends that loop. With the box as context, the timer is dropped if the box
        // is already gone.
        QTimer::singleShot(0, box, [&]() {
            wasModal = box->isModal() && box->isVisible();
            QTest::mouseClick(button(box, press), Qt::LeftButton);
        });
        QCOMPARE(box->showMessage(type, "text"), result);
        QVERIFY(wasModal);
        // Objects queued with deleteLater are destroyed only when posted DeferredDelete events
        // run; sending them here lets the next line see the box gone without spinning the event
        // loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull());
    }

    void titleBar()
    {
        TitleBar bar;
        QCOMPARE(bar.height(), 40);
        bar.setTitle("Dazi Dade");
        QCOMPARE(bar.titleLabel()->text(), QStringLiteral("Dazi Dade"));
        // Buttons and tooltips are paired by index in the loop below.
        const QList<QToolButton *> buttons{bar.closeButton(), bar.minimizeButton(), bar.menuButton(), bar.returnButton()};
        const QStringList tips{"Close", "Minimize", "Menu", "Return"};
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons.at(i)->size(), QSize(30, 30));
            QCOMPARE(buttons.at(i)->toolTip(), tips.at(i));
            // Every button shows something, themed or bundled.
            QVERIFY2(!buttons.at(i)->icon().isNull(), qPrintable(tips.at(i)));
            // These properties are only checked for being set, not for their values.
            QVERIFY(buttons.at(i)->property("isWindowButton").isValid());
            QVERIFY(buttons.at(i)->property("useIconHighlightEffect").isValid());
        }
        // Exactly one "MenuBtn" child, so the bar never holds a second menu button.
        QCOMPARE(bar.findChildren<QToolButton *>("MenuBtn").size(), 1);
        QVERIFY(!bar.iconButton()->icon().isNull());
    }

    void blankPage()
    {
        BoxBlankPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *newBtn = page.findChild<QPushButton *>("newBtn");
        auto *deleteBtn = page.findChild<QPushButton *>("deleteBtn");
        auto *lockBtn = page.findChild<QPushButton *>("lockBtn");
        auto *createBtn = page.findChild<QPushButton *>("createBtn");
        auto *background = page.findChild<QLabel *>("background_label");
        QVERIFY(newBtn && deleteBtn && lockBtn && createBtn && background);
        QVERIFY(lockBtn->isHidden());
        QVERIFY(!background->pixmap(Qt::ReturnByValue).isNull());
        // The hidden lock button must still carry an icon.
        for (QPushButton *b : {newBtn, deleteBtn, lockBtn})
            QVERIFY(!b->icon().isNull());

        // Both newBtn and createBtn are expected to emit signal_newBtnClicked, hence a count of 2.
        QSignalSpy added(&page, &BoxBlankPage::signal_newBtnClicked);
        QSignalSpy deleted(&page, &BoxBlankPage::signal_delBtnClicked);
        QTest::mouseClick(newBtn, Qt::LeftButton);
        QTest::mouseClick(createBtn, Qt::LeftButton);
        QTest::mouseClick(deleteBtn, Qt::LeftButton);
        QCOMPARE(added.count(), 2);
        QCOMPARE(deleted.count(), 1);

        // With true, the page switches to its first-run look: only the create button and the
        // background stay visible.
        page.slot_firstBlankPage(true);
        QVERIFY(newBtn->isHidden());
        QVERIFY(deleteBtn->isHidden());
        QVERIFY(createBtn->isVisible());
        QVERIFY(background->isVisible());
    }

    void aboutVersion_data()
    {
        QTest::addColumn<QByteArray>("rpm");   // empty: no rpm on PATH
        QTest::addColumn<QByteArray>("dpkg");  // empty: no dpkg-query on PATH
        QTest::addColumn<QString>("version");
        // A fake dpkg-query that exits 3 unless it is called as "--show <format> safedesk" with
        // exactly the status-and-version format, then prints the status and the version on
        // separate lines.
        const QByteArray dpkgInstalled(
            "[ \"$1 $3 $#\" = '--show safedesk 3' ] || exit 3\n"
            "[ \"${2}x\" = \"$(printf '%s\\n%s\\nx' '--showformat=${db:Status-Status}' '${Version}')\" ] || exit 3\n"
            "printf 'installed\\n1.0.0-2\\n'\n");
        // The expected " 1.0- 5" shows how the rpm -qi output is read: the text after the colon of
        // "Version" (" 1.0") and of "Release" (" 5"), spaces kept, joined by "-".
        QTest::newRow("version and release") << QByteArray(
            "[ \"$1 $2\" = \"-qi safedesk\" ] || exit 3\n"
            "echo 'Name        : safedesk'\necho 'Version     : 1.0'\necho 'Release     : 5'\n"
            "echo 'Summary     : Box manager'\n")
            << QByteArray() << " 1.0- 5";
        // Without a Release line, only the version is used: "Version:2.1" gives "2.1".
        QTest::newRow("version only") << QByteArray("echo 'Version:2.1'\n") << QByteArray() << "2.1";
        // rpm exits with 1, so the compiled-in SAFEDESK_VERSION is expected.
        QTest::newRow("not installed") << QByteArray("echo 'package safedesk is not installed'\nexit 1\n")
                                       << QByteArray() << SAFEDESK_VERSION;
        QTest::newRow("no rpm") << QByteArray() << QByteArray() << SAFEDESK_VERSION;
        // Once rpm gives an answer, the dpkg-query result is not used.
        QTest::newRow("rpm before dpkg") << QByteArray("echo 'Version:2.1'\n") << dpkgInstalled << "2.1";
        QTest::newRow("dpkg where rpm is absent") << QByteArray() << dpkgInstalled << "1.0.0-2";
        QTest::newRow("dpkg where rpm knows nothing")
            << QByteArray("echo 'package safedesk is not installed'\nexit 1\n") << dpkgInstalled << "1.0.0-2";
        // A status other than "installed" leads back to the compiled-in version, although a
        // version number is printed.
        QTest::newRow("removed, configuration kept")
            << QByteArray() << QByteArray("printf 'config-files\\n1.0.0-2\\n'\n") << SAFEDESK_VERSION;
        QTest::newRow("dpkg does not know it")
            << QByteArray() << QByteArray("echo 'dpkg-query: no packages found matching safedesk' >&2\nexit 1\n")
            << SAFEDESK_VERSION;
    }
    void aboutVersion()
    {
        QFETCH(QByteArray, rpm);
        QFETCH(QByteArray, dpkg);
        QFETCH(QString, version);
        fakeTool(QStringLiteral("rpm"), rpm);
        fakeTool(QStringLiteral("dpkg-query"), dpkg);
        // PATH is just the scratch directory, so only the fake tools can be found; cleanup
        // restores it.
        qputenv("PATH", QFile::encodeName(m_bin.path()));

        AboutDialog about;
        QCOMPARE(about.size(), QSize(420, 500));
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        auto *label = about.findChild<QLabel *>("versionLabel");
        QVERIFY(label);
        // The version is already on the label right after construction.
        QCOMPARE(label->text(), QStringLiteral("Software version: %1").arg(version));
    }
};

QTEST_MAIN(TestSecondaryWindows)
#include "tst_secondarywindows.moc"
