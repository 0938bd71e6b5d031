// SPDX-License-Identifier: GPL-3.0-or-later
// Icons and images of the resource bundle: drawn like any file icon, and
// read without loading an image format plugin.
#include "BundledImage.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// These are resource paths; Missing names no resource, so lookups of it take the warning path.
const QString Eye = QStringLiteral(":/images/images/image/eyesup.png");
const QString Logo = QStringLiteral(":/images/images/image/logo.png");
const QString Missing = QStringLiteral(":/images/images/image/no-such-image.png");

// Plugins are mapped for good once loaded, so a fresh process tells.
QStringList loadedImagePlugins()
{
    // This is Linux only. Each line's last space-separated field is the mapped file, and one
    // library can be mapped in several segments, hence removeDuplicates. If the file can't be
    // read, a message is returned so the comparison fails instead of passing on an empty list.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read /proc/self/maps")};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/"))
            found << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    }
    found.removeDuplicates();
    return found;
}
} // namespace

class TestBundledImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noImagePluginIsLoaded();
    void icons_data();
    void icons();
    void themedIcon_data();
    void themedIcon();
};

void TestBundledImage::noImagePluginIsLoaded()
{
    QProcess child;
    // The child is this same binary with --use-images, which runs the start-up work and prints
    // "plugins:" followed by the plugin files it found mapped.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--use-images")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The last line; the box library may have spoken before.
    QCOMPARE(child.readAllStandardOutput().trimmed().split('\n').last(), QByteArray("plugins:"));
    QCOMPARE(child.exitCode(), 0);
}

void TestBundledImage::icons_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("request");
    // The logo is larger than 16x16 and the eye smaller than 256x256, so actualSize is compared
    // both when shrinking and when the image is smaller than asked.
    QTest::newRow("larger than asked") << Logo << QSize(16, 16);
    QTest::newRow("smaller than asked") << Eye << QSize(256, 256);
}

void TestBundledImage::icons()
{
    QFETCH(QString, path);
    QFETCH(QSize, request);
    // What QIcon(path) would draw, as the reference.
    const QIcon reference(path);
    const QIcon icon = bundledIcon(path);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), reference.availableSizes());
    QCOMPARE(icon.actualSize(request), reference.actualSize(request));
    // Disabled and Selected pixmaps are derived by QIcon from the normal image, so each mode is
    // compared pixel for pixel.
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
        const QImage got = icon.pixmap(request, mode).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage want = reference.pixmap(request, mode).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(got == want, qPrintable(QStringLiteral("mode %1").arg(int(mode))));
    }
    QCOMPARE(bundledPixmap(path).toImage(), QPixmap(path).toImage());

    // Each ignoreMessage covers one warning, so one is queued before each missing lookup.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read the bundled image")));
    QVERIFY(bundledIcon(Missing).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read the bundled image")));
    QVERIFY(bundledPixmap(Missing).isNull());
}

void TestBundledImage::themedIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // The theme holds a 20x20 "safedesk-test-icon"; the bundled logo differs.
    QTest::newRow("in the theme") << QStringLiteral("safedesk-test-icon") << QSize(20, 20);
    // With no theme icon, the icon falls back to the logo, so the expected size is the logo's
    // natural size as QImage reads it.
    QTest::newRow("not in the theme") << QStringLiteral("safedesk-no-such-icon") << QImage(Logo).size();
}

void TestBundledImage::themedIcon()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    // The theme is a directory with an index.theme declaring one fixed 20x20 apps directory,
    // holding a red PNG under the test icon's name.
    const QString theme = themes.path() + QStringLiteral("/safedesk-test");
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/20x20/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=safedesk-test\nDirectories=20x20/apps\n\n"
                "[20x20/apps]\nSize=20\nType=Fixed\n");
    index.close();
    QImage square(20, 20, QImage::Format_ARGB32);
    square.fill(Qt::red);
    QVERIFY(square.save(theme + QStringLiteral("/20x20/apps/safedesk-test-icon.png"), "PNG"));
    // Theme name and search paths are application-wide, so they are saved here and restored before
    // any check can return early.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("safedesk-test"));

    const QIcon icon = ::themedIcon(name, Logo);
    // A theme icon follows the current theme, so look before restoring it.
    const bool null = icon.isNull();
    const QSize actual = icon.actualSize(QSize(256, 256));
    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
    QVERIFY(!null);
    QCOMPARE(actual, size);
}

int main(int argc, char **argv)
{
    // In child mode argc is cut to 1 so QApplication sees only the program name. A null icon or
    // pixmap returns 1, which the parent's exit-code check catches.
    if (argc > 1 && QByteArray(argv[1]) == "--use-images") {
        int childArgc = 1;
        QApplication app(childArgc, argv);
        // What a start-up does with the bundle: icons made, one drawn,
        // an image shown.
        const QIcon eye = bundledIcon(Eye);
        const QIcon logo = ::themedIcon(QStringLiteral("safedesk-no-such-icon"), Logo);
        QImage canvas(32, 32, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        logo.paint(&painter, canvas.rect());
        eye.paint(&painter, canvas.rect(), Qt::AlignCenter, QIcon::Disabled);
        painter.end();
        const QPixmap shown = bundledPixmap(Logo);
        if (eye.isNull() || logo.isNull() || shown.isNull())
            return 1;
        QTextStream(stdout) << "plugins:" << loadedImagePlugins().join(QLatin1Char(' ')) << Qt::endl;
        return 0;
    }
    // Without the flag this runs the normal test suite, with all arguments passed on to QTest.
    QApplication app(argc, argv);
    TestBundledImage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bundledimage.moc"
