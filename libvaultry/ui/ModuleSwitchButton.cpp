// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleSwitchButton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// A rectangle rounded on one side only, so the two halves join squarely.
QPainterPath halfPath(const QRectF &rect, qreal radius, bool roundLeft)
{
    // A rounded rectangle alone rounds all four corners. Uniting it with a plain rectangle over
    // the inner half squares off the two corners where the halves meet.
    QPainterPath rounded;
    rounded.addRoundedRect(rect, radius, radius);
    QPainterPath square;
    if (roundLeft)
        square.addRect(rect.adjusted(rect.width() / 2, 0, 0, 0));
    else
        square.addRect(rect.adjusted(0, 0, -rect.width() / 2, 0));
    return rounded.united(square);
}
} // namespace

ModuleSwitchButton::ModuleSwitchButton(QWidget *parent)
    : QWidget(parent)
    , m_strLeftText(tr("Set by password"))
    , m_strRightText(tr("Set by secret key"))
{
    // Only a starting value: paintEvent reads the palette again on every paint.
    m_bgColor = palette().color(QPalette::Button);
}

QSize ModuleSwitchButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Both halves get the width of the wider text plus 24 px. Texts of 100 and 120 px give a half
    // of 144 and a hint of 288 wide. The height is at least 36.
    const int half = qMax(fm.horizontalAdvance(m_strLeftText), fm.horizontalAdvance(m_strRightText)) + 24;
    return QSize(2 * half, qMax(36, fm.height() + 12));
}

void ModuleSwitchButton::setChecked(bool checked)
{
    // Unlike a mouse press, this emits nothing.
    m_bChecked = checked;
    update();
}

void ModuleSwitchButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // Follow the current palette so light and dark styles both read well.
    m_bgColor = palette().color(QPalette::Button);
    m_textColor = palette().color(QPalette::ButtonText);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const qreal half = width() / 2.0;
    const QRectF left(0, 0, half, height());
    const QRectF right(half, 0, width() - half, height());

    // Checked fills the left half with the highlight colour and the right with the button colour;
    // unchecked swaps both the fills and the text pens.
    painter.setBrush(m_bChecked ? m_checkedColor : m_bgColor);
    painter.drawPath(halfPath(left, m_nRadius, true));
    painter.setBrush(m_bChecked ? m_bgColor : m_checkedColor);
    painter.drawPath(halfPath(right, m_nRadius, false));

    painter.setPen(m_bChecked ? m_checkedTextColor : m_textColor);
    painter.drawText(left, Qt::AlignCenter, m_strLeftText);
    painter.setPen(m_bChecked ? m_textColor : m_checkedTextColor);
    painter.drawText(right, Qt::AlignCenter, m_strRightText);
}

void ModuleSwitchButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Integer split: with a width of 101, x below 50 is the left half and x = 50 is already the
    // right.
    const bool onLeft = event->pos().x() < width() / 2;
    // The left half is selected while checked; only the other half acts.
    if (onLeft != m_bChecked) {
        m_bChecked = onLeft;
        Q_EMIT checkedChanged(m_bChecked);
        update();
    }
    event->accept();
}

void ModuleSwitchButton::resizeEvent(QResizeEvent *event)
{
    // Repaints so both halves and their texts follow the new width.
    QWidget::resizeEvent(event);
    update();
}
