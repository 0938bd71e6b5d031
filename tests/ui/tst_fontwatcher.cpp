// SPDX-License-Identifier: GPL-3.0-or-later
// Font following: plain registered widgets and the special-content formula,
// driven by real changes of the desktop setting through `gsettings set`.
#include "DesktopSettings.h"
#include "FontWatcher.h"
#include "Watcher.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <qgsettings.h>

namespace {
// Schema id used both for the installed check and for gsettings set.
const char *const StyleSchema = "org.tevu.style";

bool schemaInstalled()
{
    return QGSettings::isSchemaInstalled(StyleSchema);
}

// Changes the desktop font size the way the control centre would: from
// another process, through the settings backend.
bool setSystemFontSize(int size)
{
    // QProcess::execute waits for gsettings to finish. Only exit code 0 counts; -1 or -2, for a
    // crash or a failure to start, gives false.
    return QProcess::execute(QStringLiteral("gsettings"),
                             {QStringLiteral("set"), QString::fromLatin1(StyleSchema),
                              QStringLiteral("system-font-size"), QString::number(size)})
           == 0;
}

// Empty subclass; every test here reaches Watcher through it.
class TestWatcher : public Watcher
{
};
} // namespace

class TestFontWatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void specialStartSize();
    void specialFollowsSystemSize_data();
    void specialFollowsSystemSize();
    void registeredWidgetsFollow();
    void watcherObservers();
    void watcherFollowsSystemSize();
    void closedFontWatcherIsDeletedOnce();

private:
    // Sets the size and waits until `watcher` has seen it.
    static bool changeTo(FontWatcher *watcher, int size);
    // Desktop size read in init; it is the expected value wherever the watcher falls back to the
    // desktop setting.
    int m_nInitial = 0;
};

// Polls at most 100 times at 50 ms each, about 5 s; a wait returns early on updateStatus. The loop
// tests the value itself, so a signal sent before the spy existed is not missed.
bool TestFontWatcher::changeTo(FontWatcher *watcher, int size)
{
    if (!setSystemFontSize(size))
        return false;
    QSignalSpy spy(watcher, &FontWatcher::updateStatus);
    for (int i = 0; i < 100 && watcher->getSystemFontPoint() != size; ++i)
        spy.wait(50);
    return watcher->getSystemFontPoint() == size;
}

// With the schema, resets the desktop to 11 and waits until a fresh FontWatcher reports it, so no
// case inherits the previous case's size. m_nInitial is read either way.
void TestFontWatcher::init()
{
    if (schemaInstalled()) {
        // Every case starts from the same desktop size.
        QVERIFY(setSystemFontSize(11));
        FontWatcher probe;
        QTRY_COMPARE(probe.getSystemFontPoint(), 11);
    }
    m_nInitial = DesktopSettings::value(nullptr, QStringLiteral("systemFontSize")).toInt();
}

void TestFontWatcher::specialStartSize()
{
    TestWatcher watcher;
    // The size the watcher saw at construction: 11 after init.
    const int initial = watcher.fontWatcher()->getInitFontSize();
    QCOMPARE(initial, 11);
    QLabel label;
    QPushButton button;
    const QString text = QStringLiteral("User authentication is required to perform this operation");
    // Here 50 is the limit, 1.0 the factor, 22 the pixel size and 332 the elision width, as the
    // data rows below use them.
    watcher.set_fontLableSpecial(&label, 50, 1.0f, 22, label.font(), text, 332);
    watcher.set_fontBtnSpecial(&button, 50, 1.0f, 22, button.font(), text, 100);

    QFont pixel = label.font();
    pixel.setPixelSize(22);
    const double base = QFontInfo(pixel).pointSizeF();
    // The point size of 22 px plus (initial - 10) * factor; at 96 dpi with initial 11 that is 16.5
    // + 1 = 17.5.
    const double start = base + (initial - 10) * 1.0;
    QCOMPARE(label.font().pointSizeF(), start);
    // Elided at the right with the applied font's own metrics.
    QCOMPARE(label.text(), QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, 332));
    // U+2026 is the ellipsis; the sentence does not fit in 100 px.
    QVERIFY(button.text().endsWith(QChar(0x2026)));
    QCOMPARE(button.text(), QFontMetrics(button.font()).elidedText(text, Qt::ElideRight, 100));
}

void TestFontWatcher::specialFollowsSystemSize_data()
{
    // Runs at 96 dpi (QT_FONT_DPI), so 22 pixels are 16.5 points: the base.
    // Start size = 16.5 + (11 - 10) * factor; new = (size - 11) * factor + start.
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<double>("expected"); // points; -1: back at 22 pixels

    // 17.5 + (14 - 11) * 1 = 20.5.
    QTest::newRow("grows with the desktop") << 1.0 << 50 << QList<int>{14} << 20.5;
    // The start is 16.5 + 0.5 = 17.0, so 17.0 + (15 - 11) * 0.5 = 19.0.
    QTest::newRow("scaled by the factor") << 0.5 << 50 << QList<int>{15} << 19.0;
    QTest::newRow("shrinks with the desktop") << 1.0 << 50 << QList<int>{14, 12} << 18.5;
    // Size 9 would give 15.5, below the 16.5 base, so the label keeps 18.5 from size 12.
    QTest::newRow("never below the base") << 1.0 << 50 << QList<int>{12, 9} << 18.5;
    // 25 / 1.3 = 19.23: 18.5 fits, 19.5 and beyond do not.
    QTest::newRow("capped at limit/1.3") << 1.0 << 25 << QList<int>{12, 13} << 18.5;
    // Size 20 would give 26.5, past the cap, so the label keeps 18.5 from size 12.
    QTest::newRow("far past the cap") << 1.0 << 25 << QList<int>{12, 20} << 18.5;
    // The cap is 20 / 1.3 = 15.38, already below the 17.5 start; size 14 would give 20.5, so the
    // start size stays.
    QTest::newRow("cap below the start") << 1.0 << 20 << QList<int>{14} << 17.5;
    QTest::newRow("size 10 resets to the pixel size") << 1.0 << 50 << QList<int>{14, 10} << -1.0;
    // After the reset, size 13 gives 17.5 + 2 = 19.5, the same as without the reset.
    QTest::newRow("growing again after the reset") << 1.0 << 50 << QList<int>{10, 13} << 19.5;
}

void TestFontWatcher::specialFollowsSystemSize()
{
    if (!schemaInstalled())
        QSKIP("the org.tevu.style schema is not installed (platform/schemas not built yet)");
    QFETCH(double, factor);
    QFETCH(int, limit);
    QFETCH(QList<int>, sizes);
    QFETCH(double, expected);

    TestWatcher watcher;
    FontWatcher *fonts = watcher.fontWatcher();
    QCOMPARE(fonts->getInitFontSize(), 11);
    QLabel label;
    QFont pixel = label.font();
    pixel.setPixelSize(22);
    // Checks the 96 dpi assumption first, so a run at another dpi fails here rather than in the
    // arithmetic.
    QCOMPARE(QFontInfo(pixel).pointSizeF(), 16.5);
    const QString text = QStringLiteral("User authentication is required to perform this operation");
    watcher.set_fontLableSpecial(&label, limit, float(factor), 22, label.font(), text, 332);
    QCOMPARE(label.font().pointSizeF(), 16.5 + factor);

    QSignalSpy status(fonts, &FontWatcher::updateStatus);
    // Each size is set and awaited in turn, so the label ends at the last one.
    for (int size : sizes)
        QVERIFY2(changeTo(fonts, size), "the desktop setting did not reach the watcher");
    QVERIFY(status.count() >= 1);
    // The latest signal names the key that changed.
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("systemFontSize"));

    if (expected < 0)
        QCOMPARE(label.font().pixelSize(), 22);
    else
        QCOMPARE(label.font().pointSizeF(), expected);
    // The text is elided again with the new font.
    QCOMPARE(label.text(), QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, 332));
}

void TestFontWatcher::registeredWidgetsFollow()
{
    if (!schemaInstalled())
        QSKIP("the org.tevu.style schema is not installed (platform/schemas not built yet)");
    FontWatcher fonts;
    QLabel plain;
    QLabel heading;
    QFont big = heading.font();
    big.setPixelSize(40); // more than 1.3 x the system size: a deliberate heading
    heading.setFont(big);
    auto *gone = new QLabel;
    fonts.addItemContentsWidget(&plain);
    fonts.addItemContentsWidget(&heading);
    fonts.addItemContentsWidget(gone);
    // The deleted label stays registered while the size changes below.
    delete gone; // must not be touched afterwards

    QSignalSpy status(&fonts, &FontWatcher::updateStatus);
    QVERIFY(changeTo(&fonts, 15));
    // The plain label takes the desktop point size; the heading keeps its pixel size.
    QCOMPARE(plain.font().pointSize(), 15);
    QCOMPARE(heading.font().pixelSize(), 40);
    QVERIFY(changeTo(&fonts, 12));
    QCOMPARE(plain.font().pointSize(), 12);
    QCOMPARE(status.first().at(0).toString(), QStringLiteral("systemFontSize"));
}

void TestFontWatcher::watcherObservers()
{
    TestWatcher watcher;
    QWidget a, b;
    watcher.add_obsever(&a);
    watcher.add_obsever(&b);
    watcher.add_obsever(&a);
    // One copy of a, the earlier, is removed, leaving b and then the second a.
    watcher.remove_obsever(&a);
    QList<QWidget *> list{&b, &b, &b};
    // The list is overwritten, not appended to, so the three placeholders are gone.
    watcher.get_listWidgets(list);
    QCOMPARE(list, (QList<QWidget *>{&b, &a}));
    QVERIFY(watcher.watchSystemTime());
}

void TestFontWatcher::watcherFollowsSystemSize()
{
    TestWatcher watcher;
    // Checked before the skip: without the schema, the watcher reports the desktop value read in
    // init.
    QCOMPARE(watcher.get_systemFontPointsize(), float(m_nInitial));
    if (!schemaInstalled())
        QSKIP("the org.tevu.style schema is not installed (platform/schemas not built yet)");
    QCOMPARE(m_nInitial, 11);
    QVERIFY(changeTo(watcher.fontWatcher(), 14));
    QCOMPARE(watcher.get_systemFontPointsize(), 14.0f);
}

// The font watcher deletes itself when closed; its owner must not delete it
// a second time, and keeps working without it.
void TestFontWatcher::closedFontWatcherIsDeletedOnce()
{
    auto *watcher = new TestWatcher;
    // The QPointer becomes null once the FontWatcher is destroyed.
    QPointer<FontWatcher> fonts = watcher->fontWatcher();
    QVERIFY(fonts);
    QVERIFY(fonts->close());
    // The deletion comes later; QTRY_VERIFY processes events until it has happened.
    QTRY_VERIFY(fonts.isNull());
    // The owner's accessor returns null once its font watcher is gone.
    QVERIFY(!watcher->fontWatcher());
    QCOMPARE(watcher->get_systemFontPointsize(), float(m_nInitial));
    QLabel label;
    const QFont before = label.font();
    watcher->set_fontLableSpecial(&label, 50, 1.0f, 22, label.font(), QStringLiteral("text"), 100);
    // Without a font watcher, the special setter leaves the font as it was.
    QCOMPARE(label.font(), before);
    // Deleting the owner must not delete the font watcher a second time.
    delete watcher;
}

QTEST_MAIN(TestFontWatcher)
#include "tst_fontwatcher.moc"
