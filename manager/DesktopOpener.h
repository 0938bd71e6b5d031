// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QUrl>

// The desktop's opener for local files and folders, watched to the end.
// QDesktopServices starts "xdg-open" detached and reports success once it
// started, so a desktop with nothing to open a folder with failed silently.
// Installed as QDesktopServices' handler for file URLs, this runs the same
// opener itself and reports when it gives up.
class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    explicit DesktopOpener(QObject *parent = nullptr);
    // Openers still running go on: one may be the file manager itself.
    ~DesktopOpener() override;

    // Takes over QDesktopServices' file URLs for this process, until this
    // object is destroyed.
    void install();
    // The installed opener, or null.
    static DesktopOpener *instance();

public Q_SLOTS:
    void openUrl(const QUrl &url);

Q_SIGNALS:
    // The desktop could not open `url`: no opener, or it failed.
    void signal_openFailed(const QUrl &url);

private:
    void openWithoutOpener(const QUrl &url);
    void report(const QUrl &url, const QString &cause);
};
