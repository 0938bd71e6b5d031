// SPDX-License-Identifier: GPL-3.0-or-later
#include "TitleBar.h"

#include "BundledImage.h"
#include "ThemeIcon.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

namespace {

// Builds one flat 30x30 button that never takes keyboard focus, so a click on it leaves the focus
// where it was in the window's content; both properties are read by the application style.
QToolButton *windowButton(QWidget *parent, const QString &toolTip, const QIcon &icon)
{
    auto *btn = new QToolButton(parent);
    btn->setFixedSize(30, 30);
    btn->setAutoRaise(true);
    btn->setToolTip(toolTip);
    btn->setIcon(icon);
    btn->setFocusPolicy(Qt::NoFocus);
    // Read by the Tevu style: draw as a window button, highlight the icon.
    btn->setProperty("isWindowButton", 1);
    btn->setProperty("useIconHighlightEffect", 2);
    return btn;
}

} // namespace

// Every button exists once the initialiser list has run, so the inline accessors never hand out
// null pointers to the owners that connect or hide them.
TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
    , m_iconBtn(new QPushButton(this))
    , m_titleLabel(new QLabel(this))
    , m_closeBtn(windowButton(this, gtr("Close"), themeIcon(QStringLiteral("window-close-symbolic"))))
    , m_minimizeBtn(windowButton(this, gtr("Minimize"), themeIcon(QStringLiteral("window-minimize-symbolic"))))
    , m_menuBtn(windowButton(this, gtr("Menu"), themeIcon(QStringLiteral("open-menu-symbolic"))))
    , m_returnBtn(windowButton(this, gtr("Return"), bundledIcon(QStringLiteral(":/images/image/return_icon1818px.png"))))
{
    setFixedHeight(40);

    m_iconBtn->setFixedSize(24, 24);
    m_iconBtn->setIconSize(QSize(24, 24));
    m_iconBtn->setIcon(bundledIcon(QStringLiteral(":/images/image/logo.png")));
    m_iconBtn->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    m_iconBtn->setFocusPolicy(Qt::NoFocus);

    // These settings overwrite the property values windowButton gave, which sets the close button
    // apart from the other three in the style.
    m_closeBtn->setObjectName(QStringLiteral("MenuBtn"));
    m_closeBtn->setProperty("isWindowButton", 2);
    m_closeBtn->setProperty("useIconHighlightEffect", 8);

    // Left to right: logo, title, a stretch that pushes everything after it to the right edge,
    // then return, menu, minimise and close; a hidden button gives up its place in the row.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(m_iconBtn);
    row->addWidget(m_titleLabel);
    row->addStretch(1);
    row->addWidget(m_returnBtn);
    row->addWidget(m_menuBtn);
    row->addWidget(m_minimizeBtn);
    row->addWidget(m_closeBtn);
}

void TitleBar::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

void TitleBar::setIcon(const QIcon &icon)
{
    m_iconBtn->setIcon(icon);
}
