// SPDX-License-Identifier: GPL-3.0-or-later
// Window hints on a real X window, checked from a second X client (xprop),
// and the no-op behaviour without X11. The same binary runs in both modes.
#include "XAtomHelper.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QX11Info>
#include <QtTest>

class TestXAtomHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void motifHintsRoundTrip_data();
    void motifHintsRoundTrip();
    void decorationHint();
    void borderRadius();
    void missingPropertiesReadZero();
    void badWindowReadsZero();
    void offscreenIsNoOp();

private:
    // The property as another client sees it, e.g. "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x1, 0x2, 0x0, 0x0".
    static QString xprop(int winId, const char *property);
    // Set once in initTestCase. X11 tests skip when it is false, and offscreenIsNoOp skips when it
    // is true, so one run covers only one of the two modes.
    bool m_x11 = false;
};

// Another X client reads the property, so the test also checks what was written to the server and
// not only the helper's own read-back.
QString TestXAtomHelper::xprop(int winId, const char *property)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(winId),
                                      QString::fromLatin1(property)});
    // An empty string on timeout makes the comparison fail instead of hanging the test.
    if (!p.waitForFinished(10000))
        return QString();
    // Trimming drops xprop's trailing newline so the output can be compared exactly.
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void TestXAtomHelper::initTestCase()
{
    m_x11 = QX11Info::isPlatformX11();
    qInfo() << "platform" << QGuiApplication::platformName();
}

void TestXAtomHelper::motifHintsRoundTrip_data()
{
    QTest::addColumn<qulonglong>("flags");
    QTest::addColumn<qulonglong>("functions");
    QTest::addColumn<qulonglong>("decorations");
    // The last two columns are the expected answers of isFrameLessWindow and of the border-only
    // checks.
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<bool>("borderOnly");

    // What every dialog and the main window set.
    QTest::newRow("dialog hints 3/1/2") << 3ull << 1ull << 2ull << false << true;
    // Flag 2 is set with decorations 0, which reads as frameless.
    QTest::newRow("decorations only, all functions") << 2ull << 1ull << 0ull << true << false;
    // Functions 0 keeps this row from being border-only even though flag 2 and decorations 2 are
    // set.
    QTest::newRow("exactly flag 2 is not border-only") << 2ull << 0ull << 2ull << false << false;
    // Without the 2 bit in flags, decorations 2 does not count as border-only.
    QTest::newRow("flag 2 missing") << 1ull << 1ull << 2ull << false << false;
}

void TestXAtomHelper::motifHintsRoundTrip()
{
    if (!m_x11)
        QSKIP("needs an X11 display");
    QFETCH(qulonglong, flags);
    QFETCH(qulonglong, functions);
    QFETCH(qulonglong, decorations);
    QFETCH(bool, frameless);
    QFETCH(bool, borderOnly);

    QWidget window;
    // winId() forces the native window to exist; the helper takes ids as int.
    const int id = int(window.winId());
    MotifWmHints hints;
    hints.flags = flags;
    hints.functions = functions;
    hints.decorations = decorations;
    XAtomHelper *helper = XAtomHelper::getInstance();
    helper->setWindowMotifHint(id, hints);

    const MotifWmHints back = helper->getWindowMotifHint(id);
    QCOMPARE(qulonglong(back.flags), flags);
    QCOMPARE(qulonglong(back.functions), functions);
    QCOMPARE(qulonglong(back.decorations), decorations);
    // The test never sets input_mode or status, yet they read back as 0.
    QCOMPARE(back.input_mode, 0L);
    QCOMPARE(qulonglong(back.status), 0ull);
    QCOMPARE(helper->isFrameLessWindow(id), frameless);
    QCOMPARE(helper->isWindowDecorateBorderOnly(id), borderOnly);
    // The check on the struct alone must agree with the check that reads the window.
    QCOMPARE(helper->isWindowMotifHintDecorateBorderOnly(hints), borderOnly);

    // The window manager is another client: it must see five format-32 items
    // typed with the atom itself.
    const QString seen = xprop(id, "_MOTIF_WM_HINTS");
    // arg(..., 0, 16) gives unpadded hex, so for example flags 3 prints as 0x3, matching xprop's
    // output.
    QCOMPARE(seen, QStringLiteral("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x%1, 0x%2, 0x%3, 0x0, 0x0")
                       .arg(flags, 0, 16).arg(functions, 0, 16).arg(decorations, 0, 16));
}

void TestXAtomHelper::decorationHint()
{
    if (!m_x11)
        QSKIP("needs an X11 display");
    QWidget window;
    const int id = int(window.winId());
    XAtomHelper *helper = XAtomHelper::getInstance();
    // A fresh window has no such property, and that reads as false.
    QVERIFY(!helper->isTevuDecorationWindow(id));

    helper->setTevuDecoraiontHint(id, true);
    QVERIFY(helper->isTevuDecorationWindow(id));
    QCOMPARE(xprop(id, "_KWIN_TEVU_DECORAION"),
             QStringLiteral("_KWIN_TEVU_DECORAION(_KWIN_TEVU_DECORAION) = 0x1"));

    // Clearing writes 0 rather than removing the property: xprop still reports it, with the value
    // 0x0.
    helper->setTevuDecoraiontHint(id, false);
    QVERIFY(!helper->isTevuDecorationWindow(id));
    QCOMPARE(xprop(id, "_KWIN_TEVU_DECORAION"),
             QStringLiteral("_KWIN_TEVU_DECORAION(_KWIN_TEVU_DECORAION) = 0x0"));
}

void TestXAtomHelper::borderRadius()
{
    if (!m_x11)
        QSKIP("needs an X11 display");
    QWidget window;
    const int id = int(window.winId());
    XAtomHelper *helper = XAtomHelper::getInstance();

    helper->setWindowBorderRadius(id, 1, 2, 3, 4);
    UnityCorners corners = helper->getWindowBorderRadius(id);
    QCOMPARE(corners.topLeft, 1ul);
    QCOMPARE(corners.topRight, 2ul);
    QCOMPARE(corners.bottomLeft, 3ul);
    QCOMPARE(corners.bottomRight, 4ul);
    // The four corners are stored in the order top-left, top-right, bottom-left, bottom-right, as
    // CARDINAL values.
    QCOMPARE(xprop(id, "_UNITY_GTK_BORDER_RADIUS"),
             QStringLiteral("_UNITY_GTK_BORDER_RADIUS(CARDINAL) = 1, 2, 3, 4"));

    UnityCorners set;
    set.topLeft = 12;
    set.bottomRight = 6;
    helper->setWindowBorderRadius(id, set);
    corners = helper->getWindowBorderRadius(id);
    QCOMPARE(corners.topLeft, 12ul);
    // topRight is never assigned in set, and it reads back as 0.
    QCOMPARE(corners.topRight, 0ul);
    QCOMPARE(corners.bottomRight, 6ul);
}

void TestXAtomHelper::missingPropertiesReadZero()
{
    if (!m_x11)
        QSKIP("needs an X11 display");
    QWidget window;
    const int id = int(window.winId());
    // Qt writes Motif hints of its own on every window it creates.
    QCOMPARE(QProcess::execute(QStringLiteral("xprop"),
                               {QStringLiteral("-id"), QString::number(id),
                                QStringLiteral("-remove"), QStringLiteral("_MOTIF_WM_HINTS")}),
             0);
    XAtomHelper *helper = XAtomHelper::getInstance();
    const MotifWmHints hints = helper->getWindowMotifHint(id);
    QCOMPARE(hints.flags, 0ul);
    QCOMPARE(hints.decorations, 0ul);
    QVERIFY(!helper->isFrameLessWindow(id));
    QCOMPARE(helper->getWindowBorderRadius(id).topLeft, 0ul);

    // Three corners are not four: a malformed radius property reads as none.
    QProcess::execute(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), QString::number(id), QStringLiteral("-f"),
                       QStringLiteral("_UNITY_GTK_BORDER_RADIUS"), QStringLiteral("32c"),
                       QStringLiteral("-set"), QStringLiteral("_UNITY_GTK_BORDER_RADIUS"),
                       QStringLiteral("5,6,7")});
    // A property with three values reads as all corners 0.
    QCOMPARE(helper->getWindowBorderRadius(id).topLeft, 0ul);
}

void TestXAtomHelper::badWindowReadsZero()
{
    if (!m_x11)
        QSKIP("needs an X11 display");
    // A window id nobody owns: X reports BadWindow; the helper must survive it.
    const int bogus = 0x7ffffff0;
    XAtomHelper *helper = XAtomHelper::getInstance();
    // The warning is required as well as hidden; the read must still return zeroed hints.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("XGetWindowProperty failed"));
    QCOMPARE(helper->getWindowMotifHint(bogus).flags, 0ul);
}

void TestXAtomHelper::offscreenIsNoOp()
{
    if (m_x11)
        QSKIP("runs under the offscreen platform");
    QWidget window;
    const int id = int(window.winId());
    XAtomHelper *helper = XAtomHelper::getInstance();
    MotifWmHints hints;
    hints.flags = 3;
    hints.functions = 1;
    hints.decorations = 2;
    // Every setter and the atom registration are called without X; none of them may crash, and
    // none may leave anything that reads back.
    helper->setWindowMotifHint(id, hints);
    helper->setTevuDecoraiontHint(id, true);
    helper->setWindowBorderRadius(id, 4, 4, 4, 4);
    helper->registerTevuCsdNetWmSupportAtom();

    const MotifWmHints back = helper->getWindowMotifHint(id);
    QCOMPARE(back.flags, 0ul);
    QCOMPARE(back.functions, 0ul);
    QCOMPARE(back.decorations, 0ul);
    QCOMPARE(back.input_mode, 0L);
    QCOMPARE(back.status, 0ul);
    QVERIFY(!helper->isTevuDecorationWindow(id));
    QVERIFY(!helper->isFrameLessWindow(id));
    QVERIFY(!helper->isWindowDecorateBorderOnly(id));
    // Registering the support atom has no effect without X.
    QVERIFY(!helper->isTevuCsdSupported());
    const UnityCorners corners = helper->getWindowBorderRadius(id);
    // The fields are unsigned, so a sum of 0 means all four corners are 0.
    QCOMPARE(corners.topLeft + corners.topRight + corners.bottomLeft + corners.bottomRight, 0ul);
}

QTEST_MAIN(TestXAtomHelper)
#include "tst_xatomhelper.moc"
