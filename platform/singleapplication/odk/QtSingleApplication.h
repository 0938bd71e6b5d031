// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>

class QWidget;

namespace odk {

class QtSingleApplicationPrivate;

// An application of which one instance runs per user and per X display.
//
// The first instance takes a lock and listens on a local socket in a private
// (0700) directory of the user, $XDG_RUNTIME_DIR or else /tmp/odk-alm-<uid>.
// Later instances find the lock taken, and sendMessage() hands the running
// one a text, which arrives there as messageReceived(). A lock or socket left
// by an instance that crashed is recognised as stale and taken over.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    // `GUIenabled` is kept for source compatibility; Qt 5 always builds a
    // GUI application here.
    QtSingleApplication(int &argc, char **argv, bool GUIenabled = true);
    ~QtSingleApplication() override;

    // True when another instance for this user and display holds the lock.
    bool isRunning() const;

    // Delivers `message` to the running instance; true once it confirmed
    // receipt within `timeout` milliseconds.
    bool sendMessage(const QString &message, int timeout = 5000);

    // The window raised on activateWindow(), and on every received message
    // when `activateOnMessage` is set.
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;

public Q_SLOTS:
    // Restores, raises and activates the activation window if it is shown;
    // a hidden window stays hidden.
    void activateWindow();

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    QtSingleApplicationPrivate *d;
};

} // namespace odk
