// SPDX-License-Identifier: GPL-3.0-or-later
#include "TabLineEdit.h"

#include "BundledImage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QVariant>

TabLineEdit::TabLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The arrow is a child of the field itself; the layout's stretch pushes it to the right end, 5
    // pixels from the border.
    m_pArrowLabel = new QLabel(this);
    m_pArrowLabel->setMaximumSize(21, 21);
    m_pArrowLabel->setCursor(Qt::ArrowCursor);
    m_pArrowLabel->setProperty("useIconHighlightEffect", 2);
    showArrow();

    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_pArrowLabel);
    layout->setContentsMargins(0, 0, 5, 0);
}

void TabLineEdit::showArrow()
{
    // Up arrow while expanded, down arrow while collapsed, so the icon always shows the state
    // m_bExpanded holds.
    const QIcon icon = m_bExpanded
        ? themedIcon(QStringLiteral("tevu-up-symbolic"),
                     QStringLiteral(":/images/images/image/icon_up.png"))
        : themedIcon(QStringLiteral("tevu-down-symbolic"),
                     QStringLiteral(":/images/images/image/down.png"));
    m_pArrowLabel->setPixmap(icon.pixmap(QSize(21, 21)));
}

void TabLineEdit::mousePressEvent(QMouseEvent *event)
{
    // The toggle runs before the base handler, so it works on a read-only field too. Example: the
    // first left press turns false into true, shows the up arrow and emits enabled_Signal(true).
    if (event->button() == Qt::LeftButton) {
        m_bExpanded = !m_bExpanded;
        showArrow();
        Q_EMIT enabled_Signal(m_bExpanded);
    }
    QLineEdit::mousePressEvent(event);
}
