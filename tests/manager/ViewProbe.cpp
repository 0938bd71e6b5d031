// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewProbe.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QTimer>

// Sets up the poll and the URL handler; the timer stays idle until catchNextMenu starts it, so
// nothing is read before a test asks.
ViewProbe::ViewProbe()
{
    // The menu runs its own event loop; poll from inside it.
    m_poll.setInterval(20);
    // Each tick without a pop-up counts down m_pollsLeft; from the 250 that catchNextMenu sets, at
    // 20 ms this gives up after about five seconds. The timer is stopped before the menu is read
    // so that a later tick cannot record it twice, and closing it lets the menu's own event loop
    // return.
    connect(&m_poll, &QTimer::timeout, this, [this]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (--m_pollsLeft <= 0)
                m_poll.stop();
            return;
        }
        m_poll.stop();
        menuShown = true;
        const QList<QAction *> actions = menu->actions();
        for (QAction *a : actions) {
            if (a->isVisible())
                menuTexts << a->text();
        }
        menu->close();
    });
    // Requests for file URLs now call openUrl by name and land in openedUrls instead of opening
    // anything; the destructor removes the handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
}

ViewProbe::~ViewProbe()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void ViewProbe::openUrl(const QUrl &url)
{
    openedUrls.append(url);
}

void ViewProbe::catchNextMenu()
{
    menuShown = false;
    menuTexts.clear();
    m_pollsLeft = 250;
    m_poll.start();
}

void ViewProbe::stopCatching()
{
    m_poll.stop();
}
