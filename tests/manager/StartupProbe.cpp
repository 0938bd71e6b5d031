// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real safedesk binary by tst_startup (LD_PRELOAD), so
// that the test sees what a user would see without changing the program:
// it logs every prompt, drives the authentication dialog with the passwords
// it is given, reports the main window with the boxes it lists, and closes
// the program when asked.
//
// Environment:
//   SAFEDESK_PROBE_LOG=FILE        one line per observation (required)
//   SAFEDESK_PROBE_PASSWORDS=a,b   passwords to try, in this order
//   SAFEDESK_PROBE_QUIT=FILE       close every window once FILE exists
//   SAFEDESK_PROBE_SHOTS=DIR       save a picture of each window it reports
//   SAFEDESK_PROBE_SLOTS_RAISE=1   the single-instance class stops raising the
//                                  main window itself, so that only the
//                                  window's own message slot can
//   SAFEDESK_PROBE_TEXTS=1         also log the texts each window shows, and
//                                  close any other dialog after logging it
//   SAFEDESK_PROBE_CLICK=NAME      click the main window's visible button
//                                  of that object name once it is shown
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <odk/QtSingleApplication>

#include "ShownTexts.h"

#include <unistd.h>

namespace {

class Probe : public QObject
{
public:
    Probe()
        : QObject(qApp)
    {
        m_log = qEnvironmentVariable("SAFEDESK_PROBE_LOG");
        m_quitFile = qEnvironmentVariable("SAFEDESK_PROBE_QUIT");
        m_logTexts = qEnvironmentVariableIsSet("SAFEDESK_PROBE_TEXTS");
        m_click = qEnvironmentVariable("SAFEDESK_PROBE_CLICK");
        const QString passwords = qEnvironmentVariable("SAFEDESK_PROBE_PASSWORDS");
        if (!passwords.isEmpty())
            m_passwords = passwords.split(QLatin1Char(','));
    }

    void start()
    {
        if (auto *single = qobject_cast<odk::QtSingleApplication *>(qApp))
            connect(single, &odk::QtSingleApplication::messageReceived, this, &Probe::onMessage);
        // What start-up chose for the language: a text of Qt's own and the
        // application font.
        log(QStringLiteral("qt text: %1").arg(QCoreApplication::translate("QPlatformTheme", "Cancel")));
        log(QStringLiteral("font: %1").arg(QApplication::font().family()));
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { tick(); });
        timer->start(100);
    }

    void shoot(QWidget *w, const char *name)
    {
        const QString dir = qEnvironmentVariable("SAFEDESK_PROBE_SHOTS");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

    void log(const QString &line)
    {
        QFile f(m_log);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(QStringLiteral("%1 %2\n").arg(::getpid()).arg(line).toUtf8());
    }

    void onMessage(const QString &msg)
    {
        log(QStringLiteral("message received: %1").arg(msg));
        waitForActiveWindow(50);
    }

    // Reports the active window once there is one (a window manager may
    // take a moment), or "none" after five seconds.
    void waitForActiveWindow(int triesLeft)
    {
        QTimer::singleShot(100, this, [this, triesLeft] {
            QWidget *active = QApplication::activeWindow();
            if (!active && triesLeft > 0) {
                waitForActiveWindow(triesLeft - 1);
                return;
            }
            log(QStringLiteral("active after message: %1")
                    .arg(active ? QString::fromLatin1(active->metaObject()->className()) : QStringLiteral("none")));
        });
    }

private:
    void tick()
    {
        if (!m_quitFile.isEmpty() && QFile::exists(m_quitFile)) {
            log(QStringLiteral("quitting"));
            m_quitFile.clear();
            // Only what a user could close: hidden helper widgets stay.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            const QByteArray cls = w->metaObject()->className();
            if (cls == "BoxMessageBox")
                handlePrompt(w);
            else if (cls == "PamAuthenticDialog")
                handleAuthentication(w);
            else if (cls == "Vaultry")
                handleMainWindow(w);
            else if (m_logTexts && w->inherits("QDialog"))
                handleOtherDialog(w);
        }
    }

    void logTexts(QWidget *w)
    {
        if (!m_logTexts || m_textsLogged.contains(w))
            return;
        m_textsLogged << w;
        log(QStringLiteral("texts %1: %2")
                .arg(QString::fromLatin1(w->metaObject()->className()), shownTexts(w).join(QLatin1Char('|'))));
    }

    void handleOtherDialog(QWidget *dialog)
    {
        logTexts(dialog);
        dialog->close();
    }

    void handlePrompt(QWidget *box)
    {
        logTexts(box);
        QString text;
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->wordWrap() && !label->text().isEmpty())
                text = label->text();
        log(QStringLiteral("prompt: %1").arg(text));
        box->close();
    }

    void handleAuthentication(QWidget *dialog)
    {
        if (m_dialog != dialog) {
            m_dialog = dialog;
            m_attempts = 0;
            log(QStringLiteral("authentication dialog shown"));
            shoot(dialog, "authentication");
            logTexts(dialog);
        }
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("authenticateBtn"));
        auto *message = dialog->findChild<QLabel *>(QStringLiteral("messageLabel"));
        if (!password || !button || !message || !button->isEnabled())
            return;
        if (m_attempts > 0 && m_reported < m_attempts) {
            m_reported = m_attempts;
            log(QStringLiteral("authentication message: %1").arg(message->toolTip()));
        }
        if (m_attempts >= m_passwords.size())
            return;
        password->setText(m_passwords.at(m_attempts++));
        button->click();
    }

    void handleMainWindow(QWidget *window)
    {
        if (m_mainSeen)
            return;
        m_mainSeen = true;
        QStringList names;
        for (QListWidget *list : window->findChildren<QListWidget *>())
            for (int i = 0; i < list->count(); ++i)
                names << list->item(i)->text();
        names.sort();
        if (qEnvironmentVariableIsSet("SAFEDESK_PROBE_SLOTS_RAISE")) {
            if (auto *single = qobject_cast<odk::QtSingleApplication *>(qApp))
                single->setActivationWindow(window, false);
        }
        log(QStringLiteral("main window: %1").arg(window->windowTitle()));
        log(QStringLiteral("boxes: %1").arg(names.join(QLatin1Char(','))));
        shoot(window, "main-window");
        if (auto *status = window->findChild<QLabel *>(QStringLiteral("statusLabel")))
            log(QStringLiteral("status: %1").arg(status->toolTip()));
        logTexts(window);
        const auto buttons = m_click.isEmpty() ? QList<QAbstractButton *>()
                                               : window->findChildren<QAbstractButton *>(m_click);
        for (QAbstractButton *button : buttons) {
            if (button->isVisible()) {
                QTimer::singleShot(0, button, &QAbstractButton::click);
                break;
            }
        }
    }

    QString m_log;
    QString m_quitFile;
    QString m_click;
    bool m_logTexts = false;
    QList<QPointer<QWidget>> m_textsLogged;
    QStringList m_passwords;
    QPointer<QWidget> m_dialog;
    int m_attempts = 0;
    int m_reported = 0;
    bool m_mainSeen = false;
};

void installProbe()
{
    if (qEnvironmentVariableIsEmpty("SAFEDESK_PROBE_LOG"))
        return;
    // Runs inside the application's constructor: wait for its event loop.
    QMetaObject::invokeMethod(
        qApp, [] { (new Probe)->start(); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
