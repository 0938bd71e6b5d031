// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <QStringList>
#include <QUrl>

// What the views do to the rest of the desktop: the URLs they ask the
// desktop to open (through a QDesktopServices handler) and the context menu
// they pop up (read and closed as soon as it is shown).
class ViewProbe : public QObject
{
    Q_OBJECT
public:
    ViewProbe();
    ~ViewProbe() override;

    // Arms a one-shot check that records the visible texts of the next
    // pop-up menu and closes it.
    void catchNextMenu();
    void stopCatching();

    QList<QUrl> openedUrls;
    bool menuShown = false;
    QStringList menuTexts;

public Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    QTimer m_poll;
    int m_pollsLeft = 0;
};
