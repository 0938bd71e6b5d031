// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

class FontWatcher;
class QWidget;
class WatchSystemTime;

// Mixin for windows and dialogs that follow the desktop's font size and
// time format. It owns a FontWatcher and a WatchSystemTime (both without a
// parent, so they need a QApplication) and keeps a list of observed widgets.
// A FontWatcher deletes itself when closed; from then on fontWatcher() is
// null, the font size stays at its last value and the set_font* calls do
// nothing.
// Deriving classes reimplement updateFont() / updateEvent() as they need.
class Watcher
{
public:
    Watcher();
    virtual ~Watcher();
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;

    virtual void updateFont(QFont font);
    virtual void updateEvent();

    void add_obsever(QWidget *widget);
    // Removes the first occurrence only.
    void remove_obsever(QWidget *widget);
    // Replaces the content of `list` by the observed widgets.
    void get_listWidgets(QList<QWidget *> &list) const;

    // Both refresh the cached system font size from the font watcher.
    void notify();
    float get_systemFontPointsize();

    // Special content through the owned FontWatcher (see FontWatcher.h for
    // the formula): `limit` caps growth at limit / 1.3 points, `factor`
    // scales the desktop's changes, `pixelSize` is the configured size.
    void set_fontSpecial(QWidget *widget, int limit, float factor, int pixelSize, QFont font);
    void set_fontLableSpecial(QWidget *widget, int limit, float factor, int pixelSize, QFont font,
                              QString text, int width);
    void set_fontBtnSpecial(QWidget *widget, int limit, float factor, int pixelSize, QFont font,
                            QString text, int width);

    FontWatcher *fontWatcher() const;
    WatchSystemTime *watchSystemTime() const { return m_pWatchTime; }

private:
    QList<QWidget *> m_listWidgets;
    float m_fSystemFontPointSize = 0;
    QPointer<FontWatcher> m_pFontWatcher;
    WatchSystemTime *m_pWatchTime = nullptr;
};
