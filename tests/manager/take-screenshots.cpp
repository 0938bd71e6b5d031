// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots for the software-centre description: the real main window over
// real boxes, in both views, and the create-box dialog over it.
//   cmake --build build --target screenshots
// writes them to build/screenshots/; copy them to packaging/screenshots/.
#include "BoxFixture.h"
#include "BoxItem.h"
#include "ModalDriver.h"
#include "Vaultry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <kistadm.h>

namespace {
// The screen under the window, so that a dialog over it is in the picture.
bool shoot(QWidget *window, const QString &path)
{
    QCoreApplication::processEvents();
    QTest::qWait(200);
    const QRect r = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    if (shot.isNull() || !shot.save(path)) {
        qWarning().noquote() << "could not write" << path;
        return false;
    }
    qInfo().noquote() << path << shot.width() << "x" << shot.height();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: take-screenshots OUTPUT_DIR");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    qRegisterMetaType<BoxItem>("BoxItem");
    if (box_init() != 0) {
        qWarning("the box library could not start");
        return 1;
    }
    QFile watcher(QStringLiteral("/tmp/box-watcher"));
    if (!watcher.open(QIODevice::ReadWrite))
        return 1;
    watcher.setPermissions(QFileDevice::Permissions(0x6666));

    if (!BoxFixture::createPlain(QStringLiteral("Documents")) || !BoxFixture::createEncrypted(QStringLiteral("Finance"), false)
        || !BoxFixture::createEncrypted(QStringLiteral("Photos"), true)
        || !BoxFixture::createEncrypted(QStringLiteral("Projects"), false)) {
        qWarning("could not make the boxes");
        return 1;
    }

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo/24.png")));
    Vaultry window;
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *slider = window.findChild<QSlider *>(QStringLiteral("viewSlider"));
    if (!slider)
        return 1;

    bool ok = true;
    slider->setValue(16);
    ok &= shoot(&window, out.filePath(QStringLiteral("boxes-icons.png")));
    slider->setValue(100);
    ok &= shoot(&window, out.filePath(QStringLiteral("boxes-icons-largest.png")));
    slider->setValue(8);
    ok &= shoot(&window, out.filePath(QStringLiteral("boxes-table.png")));

    slider->setValue(40);
    ModalDriver dialogs;
    dialogs.setHandler([&](QWidget *dialog) {
        // The name field has the focus.
        if (QWidget *name = QApplication::focusWidget())
            QTest::keyClicks(name, QStringLiteral("Taxes"));
        ok &= shoot(&window, out.filePath(QStringLiteral("create-box.png")));
        dialog->close();
    });
    QMetaObject::invokeMethod(&window, "slot_newBtnClicked", Q_ARG(bool, false));
    ok &= dialogs.seen() == 1;
    return ok ? 0 : 1;
}
