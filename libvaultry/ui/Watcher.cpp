// SPDX-License-Identifier: GPL-3.0-or-later
#include "Watcher.h"

#include "FontWatcher.h"
#include "WatchSystemTime.h"

// Neither helper gets a parent. The font watcher is held in a QPointer because it can delete
// itself.
Watcher::Watcher()
    : m_pFontWatcher(new FontWatcher)
    , m_pWatchTime(new WatchSystemTime)
{
    // The size is cached once here. notify() and get_systemFontPointsize() refresh it.
    m_fSystemFontPointSize = m_pFontWatcher->getSystemFontPoint();
}

Watcher::~Watcher()
{
    // Null when it was closed, and so deleted itself, before.
    delete m_pFontWatcher.data();
    // WatchSystemTime has no parent, so this object is its only owner.
    delete m_pWatchTime;
}

FontWatcher *Watcher::fontWatcher() const
{
    return m_pFontWatcher.data();
}

// This default ignores the font. Deriving classes override it.
void Watcher::updateFont(QFont font)
{
    Q_UNUSED(font)
}

void Watcher::updateEvent()
{
}

void Watcher::add_obsever(QWidget *widget)
{
    // There is no duplicate check. A widget added twice stays listed until remove_obsever() has
    // been called twice.
    m_listWidgets.append(widget);
}

void Watcher::remove_obsever(QWidget *widget)
{
    m_listWidgets.removeOne(widget);
}

void Watcher::get_listWidgets(QList<QWidget *> &list) const
{
    list = m_listWidgets;
}

void Watcher::notify()
{
    // After the font watcher deletes itself, the QPointer is null and the cached size keeps its
    // last value.
    if (m_pFontWatcher)
        m_fSystemFontPointSize = m_pFontWatcher->getSystemFontPoint();
}

float Watcher::get_systemFontPointsize()
{
    notify();
    return m_fSystemFontPointSize;
}

void Watcher::set_fontSpecial(QWidget *widget, int limit, float factor, int pixelSize, QFont font)
{
    if (!m_pFontWatcher)
        return;
    // The result of fontSpecial() for the widget and limit is passed straight to the setter. The
    // three set_font* methods differ only in which FontWatcher setter receives it.
    m_pFontWatcher->setSingleContentSpecial(m_pFontWatcher->fontSpecial(widget, limit), factor,
                                            pixelSize, font);
}

void Watcher::set_fontLableSpecial(QWidget *widget, int limit, float factor, int pixelSize,
                                   QFont font, QString text, int width)
{
    if (!m_pFontWatcher)
        return;
    m_pFontWatcher->setLimitContentSpecial(m_pFontWatcher->fontSpecial(widget, limit), factor,
                                           pixelSize, font, text, width);
}

void Watcher::set_fontBtnSpecial(QWidget *widget, int limit, float factor, int pixelSize,
                                 QFont font, QString text, int width)
{
    if (!m_pFontWatcher)
        return;
    m_pFontWatcher->setBtnContentSpecial(m_pFontWatcher->fontSpecial(widget, limit), factor,
                                         pixelSize, font, text, width);
}
