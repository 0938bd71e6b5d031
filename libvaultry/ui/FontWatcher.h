// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

#include "widgetcontent.h"

class QGSettings;

// Keeps widget fonts in step with the desktop's "systemFontSize" setting
// ("org.tevu.style"). Without the schema it works on the documented default
// and simply never sees a change.
//
// Plain widgets (addItemContentsWidget) take the system size as their point
// size, unless their font was set larger than 1.3 times that size in pixels,
// which marks a deliberately large heading.
//
// Special content (setSingleContentSpecial and friends) starts from a fixed
// pixel size and moves with the system size scaled by a factor:
//   base  = the widget's point size at the given pixel size
//   start = base + (initial size - 10) * factor
//   new   = (system size - initial size) * factor + start
// `new` is applied only while base <= new <= limit / 1.3; a system size of
// exactly 10 puts the widget back to its configured pixel size.
//
// The watcher is a hidden widget that deletes itself when closed; its owner
// (usually Watcher) deletes it otherwise.
class FontWatcher : public QWidget
{
    Q_OBJECT
public:
    explicit FontWatcher(QWidget *parent = nullptr);
    ~FontWatcher() override;

    // Registers `widget` with its current font sizes; it follows every later
    // change of the system size.
    void addItemContentsWidget(QWidget *widget);

    // A new, unregistered record for `widget` with `limit`. Hand it to one of
    // the set*ContentSpecial operations, which take it over.
    widgetcontent *fontSpecial(QWidget *widget, int limit);

    void setSpecialFontSize(int size);
    int getSpecialFontSize() const { return m_nSpecialFontSize; }
    int getInitFontSize() const { return m_nInitFontSize; }
    int getSystemFontPoint() const { return m_nSystemFontSize; }

    // Special content; each takes ownership of `content`. The label and
    // button variants also show `text` elided at the right to `width`
    // pixels in the applied font.
    void setSingleContentSpecial(widgetcontent *content, float factor, int pixelSize, QFont font);
    void setLimitContentSpecial(widgetcontent *content, float factor, int pixelSize, QFont font,
                                QString text, int width);
    void setBtnContentSpecial(widgetcontent *content, float factor, int pixelSize, QFont font,
                              QString text, int width);

Q_SIGNALS:
    void updateFontsize(QWidget *watcher);
    // Every change notification of the style schema, with the changed key.
    void updateStatus(QString status);

private:
    enum class Kind { Single, Label, Button };
    struct Special;

    void addSpecial(widgetcontent *content, Kind kind, float factor, int pixelSize,
                    const QFont &font, const QString &text, int width);
    void applySpecial(Special &special, const QFont &font);
    void applyRegistered(int systemSize);
    void onSettingChanged(const QString &key);

    QGSettings *m_pSettings = nullptr;
    QList<widgetcontent *> m_listContents;
    std::vector<std::unique_ptr<Special>> m_specials;
    int m_nSystemFontSize = 0;
    int m_nInitFontSize = 0;
    int m_nSpecialFontSize = 14;
};
