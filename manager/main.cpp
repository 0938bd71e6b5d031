// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the manager: one instance per user and display, only on a
// system with box support, only as the user who logged in, and the main
// window only after that user proved who they are.
#include "BoxItem.h"
#include "BoxProxyOpreation.h"
#include "BundledImage.h"
#include "DesktopOpener.h"
#include "ManagerLogging.h"
#include "PamAuthenticDialog.h"
#include "SafeFile.h"
#include "StartupHelpers.h"
#include "Translation.h"
#include "Vaultry.h"
#include "XAtomHelper.h"

#include <odk/QtSingleApplication>
#include <tevu-log4qt/tevulog4qt.h>

#include <QDebug>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include <kistadm.h>

#include <clocale>
#include <fcntl.h>
#include <libintl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setUpGettext()
{
    setlocale(LC_ALL, "");
    bindtextdomain("safedesk", "/usr/share/locale/");
    bind_textdomain_codeset("safedesk", "UTF-8");
    textdomain("safedesk");
}

// Qt's own texts follow LANG; the program's own come from gettext.
void installQtTranslators(QTranslator &first, QObject *owner)
{
    const QByteArray lang = qgetenv("LANG");
    if (lang.contains("zh_CN")) {
        first.load(QStringLiteral(":/qt_zh_CN.qm"));
        for (const char *file : {":/images/style/widgets.qm", ":/images/style/qt_zh_CN.qm"}) {
            auto *extra = new QTranslator(owner);
            extra->load(QString::fromLatin1(file));
            QCoreApplication::installTranslator(extra);
        }
    } else if (lang.contains("zh_HK")) {
        first.load(QStringLiteral("/usr/share/qt5/translations/qt_zh_HK.qm"));
    } else if (lang.contains("zh_TW")) {
        first.load(QStringLiteral("/usr/share/qt5/translations/qt_zh_TW.qm"));
    }
    // Installed last so that it is searched first.
    QCoreApplication::installTranslator(&first);
}

// Every user's processes write the notification file, so it is made
// world-writable here; the umask is already 0.
void ensureBoxWatcherFile()
{
    const int fd = Box::SafeFile::open(QByteArray(BoxProxyOpreation::sharedPath), O_RDONLY, 0666, true);
    if (fd < 0) {
        qCWarning(lcManager).noquote() << QStringLiteral("create %1 failed").arg(QLatin1String(BoxProxyOpreation::sharedPath));
        return;
    }
    ::close(fd);
}

void useTibetanFont()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/font/SUNSHINE-UCHEN.TTF.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCWarning(lcManager) << "the Tibetan font could not be loaded; keeping the default font";
        return;
    }
    QApplication::setFont(QFont(families.first()));
}
} // namespace

int main(int argc, char **argv)
{
    initTevuLog4qt(QStringLiteral("safedesk"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    setUpGettext();

    odk::QtSingleApplication app(argc, argv, true);

    QTranslator translator;
    installQtTranslators(translator, &app);

    if (app.isRunning()) {
        // Whatever the text, the running instance raises its window or its
        // pending authentication dialog.
        app.sendMessage(QStringLiteral("raise_window_noop"), 5000);
        return 0;
    }

    qRegisterMetaType<BoxItem>("BoxItem");
    umask(0);
    ensureBoxWatcherFile();

    if (QLocale().language() == QLocale::Tibetan)
        useTibetanFont();

    const int enabled = box_enabled();
    if (enabled == 0) {
        showPromptMessage(gtr("The current system does not support Ondrel Dazi Dade related functions! "), nullptr);
        qCDebug(lcManager).noquote() << QStringLiteral("box_enabled failed, res = %1, err = %2")
                                  .arg(enabled)
                                  .arg(QString::fromUtf8(box_err(0)));
        return 0;
    }

    const int init = box_init();
    if (init != 0) {
        showPromptMessage(init == BOX_ERR_ROOT ? gtr("Does not support root users!")
                                               : gtr("Failed to initialize Ondrel Dazi Dade module! "),
                          nullptr);
        qCDebug(lcManager).noquote() << QStringLiteral("box_init failed, res = %1, err = %2")
                                  .arg(init)
                                  .arg(QString::fromUtf8(box_err(init)));
        return 0;
    }

    if (loginUid() != geteuid()) {
        showPromptMessage(gtr("Don't run kistadm using su, sudo! "), nullptr);
        return 0;
    }

    // The window tells the user when the desktop could not open a box.
    DesktopOpener opener;
    opener.install();

    // Destroyed in reverse order: the dialog, then the window, then the app.
    auto window = std::make_unique<Vaultry>();
    app.setActivationWindow(window.get(), true);
    QApplication::setWindowIcon(themedIcon(QStringLiteral("ondrel-vaultry"), QStringLiteral(":/images/logo/24.png")));
    QObject::connect(&app, &odk::QtSingleApplication::messageReceived, window.get(),
                     &Vaultry::slot_recv_app_message);
    centerOnCursorScreen(window.get());
    XAtomHelper::getInstance()->setStandardWindowHints(window.get());

    auto dialog = std::make_unique<PamAuthenticDialog>();
    QObject::connect(&app, &odk::QtSingleApplication::messageReceived, dialog.get(),
                     &PamAuthenticDialog::slot_recv_app_message);
    if (dialog->exec() != 1)
        return 0;

    setUpGettext();
    window->show();
    return app.exec();
}
