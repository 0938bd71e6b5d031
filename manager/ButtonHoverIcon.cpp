// SPDX-License-Identifier: GPL-3.0-or-later
#include "ButtonHoverIcon.h"

#include "BundledImage.h"

#include <QAbstractButton>
#include <QEvent>

// Parented to the button, so it is deleted with it. The button gets the normal icon at once,
// before any pointer event arrives.
ButtonHoverIcon::ButtonHoverIcon(QAbstractButton *button, const QString &normal, const QString &hover,
                                 bool onlyWhenEnabled)
    : QObject(button)
    , m_button(button)
    , m_normal(bundledIcon(normal))
    , m_hover(bundledIcon(hover))
    , m_onlyWhenEnabled(onlyWhenEnabled)
{
    m_button->setIcon(m_normal);
    m_button->installEventFilter(this);
}

// Only swaps icons and never consumes an event: the base filter's answer is returned, so the
// button still receives every event it watched.
bool ButtonHoverIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button) {
        switch (event->type()) {
        case QEvent::Enter:
            if (!m_onlyWhenEnabled || m_button->isEnabled())
                m_button->setIcon(m_hover);
            break;
        case QEvent::Leave:
            m_button->setIcon(m_normal);
            break;
        case QEvent::EnabledChange:
            // Disabled under the pointer: drop the highlight at once.
            if (m_onlyWhenEnabled && !m_button->isEnabled())
                m_button->setIcon(m_normal);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
