// SPDX-License-Identifier: GPL-3.0-or-later
#include "odk/KSwitchButton.h"

#include <QKeyEvent>
#include <QPainter>

namespace odk {

// Checkable, so a click toggles the checked state. StrongFocus accepts focus from Tab and from
// clicks. The fixed size policy holds the widget to its sizeHint.
KSwitchButton::KSwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KSwitchButton::sizeHint() const
{
    return QSize(50, 24);
}

void KSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;

    // The one-pixel inset leaves room for the 1.5-pixel focus outline. A radius of half the height
    // rounds both ends fully.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    p.setPen(hasFocus() ? QPen(palette().color(group, QPalette::Highlight).darker(130), 1.5) : Qt::NoPen);
    p.setBrush(palette().color(group, isChecked() ? QPalette::Highlight : QPalette::Mid));
    p.drawRoundedRect(track, radius, radius);

    const qreal margin = 3;
    // At the 24-pixel hint the track is 22 high, so the knob is 16 across, 3 pixels in from the
    // left, or from the right when checked.
    const qreal knob = track.height() - 2 * margin;
    const qreal x = isChecked() ? track.right() - margin - knob : track.left() + margin;
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(group, isChecked() ? QPalette::HighlightedText : QPalette::Base));
    p.drawEllipse(QRectF(x, track.top() + margin, knob, knob));
}

void KSwitchButton::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton knows Space; a switch in a form is often toggled with
    // Return as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() toggles and emits the same signals as a mouse click. Returning here keeps the
        // base class from seeing the key.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace odk
