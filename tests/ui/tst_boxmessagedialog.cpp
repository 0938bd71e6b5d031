// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxMessageDialog.h"
#include "CTitleBar.h"
#include "XAtomHelper.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QX11Info>
#include <QtTest>

class TestBoxMessageDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultCodes_data();
    void resultCodes();
    void longTextWrapsWithinLabel();
    void missingThemeIconLeavesLabelEmpty();
    void windowHints();
};

void TestBoxMessageDialog::resultCodes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("cancelHidden");
    QTest::addColumn<int>("result");

    // OK returns 1, and every way of leaving without OK returns 0.
    QTest::newRow("OK") << "ok" << false << 1;
    QTest::newRow("Cancel") << "cancel" << false << 0;
    QTest::newRow("title bar close") << "close" << false << 0;
    // Closing from the title bar must still give 0 when Cancel is hidden.
    QTest::newRow("title bar close, Cancel hidden") << "close" << true << 0;
    QTest::newRow("Escape") << "escape" << false << 0;
    // With Cancel hidden, the focused widget is the OK button, as longTextWrapsWithinLabel also
    // checks. Return on it must accept.
    QTest::newRow("Return on focused OK") << "return" << true << 1;
}

void TestBoxMessageDialog::resultCodes()
{
    QFETCH(QString, action);
    QFETCH(bool, cancelHidden);
    QFETCH(int, result);

    BoxMessageDialog dialog;
    dialog.set_labelText(QStringLiteral("Password setting is successful!"));
    dialog.set_okButton(QStringLiteral("Ok"));
    dialog.set_cancelButton(QStringLiteral("Cancel"));
    dialog.set_messageBoxHight(156);
    if (cancelHidden)
        dialog.hide_cancelButton();

    bool acted = false;
    // exec blocks, so the action runs from the event loop that exec starts. acted proves the
    // lambda ran at all.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        acted = true;
        if (action == QLatin1String("ok"))
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        else if (action == QLatin1String("close"))
            QTest::mouseClick(dialog.titleBar()->get_closeBtn(), Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (action == QLatin1String("return"))
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    // A stuck dialog must fail the test, not hang it.
    QTimer::singleShot(10000, &dialog, [&] { dialog.done(-1); });
    // A dialog ended by the 10 s fallback returns -1, which matches no row.
    QCOMPARE(dialog.exec(), result);
    QVERIFY(acted);
}

void TestBoxMessageDialog::longTextWrapsWithinLabel()
{
    BoxMessageDialog dialog;
    const QString text = QStringLiteral(
        "The box could not be locked because files inside it are still open in other programs; "
        "close them and try again, or force the lock from the list of occupied files.");
    dialog.set_labelText(text);
    dialog.set_okButton(QStringLiteral("Ok"));
    dialog.hide_cancelButton();
    dialog.set_messageBoxHight(200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // set_messageBoxHight sets the height to 200 while the width stays 396.
    QCOMPARE(dialog.width(), 396);
    QCOMPARE(dialog.height(), 200);
    QLabel *label = dialog.textLabel();
    QCOMPARE(label->width(), 284);
    QVERIFY(label->wordWrap());
    const QFontMetrics fm(label->font());
    // The text is first checked to be wider than the 284 px label in one line, so the wrap check
    // below means something.
    QVERIFY2(fm.horizontalAdvance(text) > 284, "the text must need wrapping");
    // The 10000 px height leaves room for any number of lines. Wrapped at 284 px, the text must
    // then take at least two lines.
    const QRect needed = fm.boundingRect(QRect(0, 0, 284, 10000), Qt::TextWordWrap, text);
    QVERIFY(needed.width() <= 284);
    QVERIFY(needed.height() >= 2 * fm.lineSpacing());
    // The label stays inside the dialog's margins.
    const QRect inDialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
    QVERIFY(inDialog.left() >= 32);
    QVERIFY(inDialog.right() <= dialog.width() - 32);
    QCOMPARE(dialog.focusWidget(), dialog.okButton());
}

void TestBoxMessageDialog::missingThemeIconLeavesLabelEmpty()
{
    BoxMessageDialog dialog;
    dialog.set_logoIcon(QStringLiteral("no-such-icon-in-any-theme"));
    // A name no theme provides must leave the icon label with no pixmap.
    QVERIFY(dialog.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
}

void TestBoxMessageDialog::windowHints()
{
    if (!QX11Info::isPlatformX11())
        QSKIP("needs an X11 display");
    BoxMessageDialog dialog;
    const int id = int(dialog.winId());
    XAtomHelper *helper = XAtomHelper::getInstance();
    QVERIFY(helper->isTevuDecorationWindow(id));
    const MotifWmHints hints = helper->getWindowMotifHint(id);
    // The hints are read once before the window is shown and once after.
    QCOMPARE(hints.flags, 3ul);
    QCOMPARE(hints.functions, 1ul);
    QCOMPARE(hints.decorations, 2ul);
    // Showing the dialog must not let Qt put its own hints back.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(helper->isTevuDecorationWindow(id));
    QCOMPARE(helper->getWindowMotifHint(id).decorations, 2ul);
    // Of the title bar buttons checked, only close is shown.
    QVERIFY(!dialog.titleBar()->get_menuBtn()->isVisibleTo(&dialog));
    QVERIFY(!dialog.titleBar()->get_m_pLogoBtn()->isVisibleTo(&dialog));
    QVERIFY(dialog.titleBar()->get_closeBtn()->isVisibleTo(&dialog));
}

QTEST_MAIN(TestBoxMessageDialog)
#include "tst_boxmessagedialog.moc"
