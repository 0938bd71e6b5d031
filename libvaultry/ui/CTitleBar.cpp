// SPDX-License-Identifier: GPL-3.0-or-later
#include "CTitleBar.h"

#include "BundledImage.h"

#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

CTitleBar::CTitleBar(QWidget *parent)
    : QWidget(parent)
{
    // The height is fixed at 40 pixels, which holds the 30-pixel window buttons and the 24-pixel
    // logo.
    setFixedHeight(40);
    // Auto-fill paints the bar with its palette's Window role, so its background follows the
    // current style.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_pLogoBtn = new QPushButton(this);
    m_pLogoBtn->setFixedSize(24, 24);
    m_pLogoBtn->setIconSize(QSize(24, 24));
    // The theme's logo is used first. The bundled PNG is read only when the theme lacks the icon.
    m_pLogoBtn->setIcon(themedIcon(QStringLiteral("ondrel-vaultry"),
                                   QStringLiteral(":/images/images/image/logo.png")));
    // With no border and a transparent background, the button shows only the image.
    m_pLogoBtn->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    m_pLogoBtn->setFocusPolicy(Qt::NoFocus);

    m_pIconLabel = new QLabel(this);
    m_pTitleLabel = new QLabel(this);
    m_pTitleLabel->setScaledContents(true);

    // The return button always uses the bundled image, with no theme lookup.
    m_pReturnBtn = makeWindowButton(tr("Return"),
                                    bundledIcon(QStringLiteral(":/images/image/return_icon1818px.png")));
    // Themes without these symbolic icons still get a visible glyph.
    m_pMenuBtn = makeWindowButton(
        tr("Menu"), themedIcon(QStringLiteral("open-menu-symbolic"),
                               QStringLiteral(":/images/images/image/menu.png")));
    m_pMinimizeBtn = makeWindowButton(
        tr("Minimize"),
        themedIcon(QStringLiteral("window-minimize-symbolic"),
                   QStringLiteral(":/images/images/image/minimize.png")));
    m_pCloseBtn = makeWindowButton(
        tr("Close"), themedIcon(QStringLiteral("window-close-symbolic"),
                                QStringLiteral(":/images/images/image/close.png")));
    // These two properties replace the values makeWindowButton gave, so the close button carries
    // different values from the other three window buttons.
    m_pCloseBtn->setProperty("isWindowButton", 2);
    m_pCloseBtn->setProperty("useIconHighlightEffect", 8);

    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setSpacing(4);
    m_pLayout->setContentsMargins(8, 0, 4, 0);
    m_pLayout->addWidget(m_pLogoBtn);
    m_pLayout->addWidget(m_pIconLabel);
    m_pLayout->addWidget(m_pTitleLabel);
    // The expanding spacer pushes the four buttons to the right edge. The 800 is only its
    // preferred width.
    m_pLayout->addSpacerItem(new QSpacerItem(800, 24, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pLayout->addWidget(m_pReturnBtn);
    m_pLayout->addWidget(m_pMenuBtn);
    m_pLayout->addWidget(m_pMinimizeBtn);
    m_pLayout->addWidget(m_pCloseBtn);
}

// Each window button is a child of the bar. All four share the object name "MenuBtn", so a
// style-sheet selector on that name matches every one of them.
QPushButton *CTitleBar::makeWindowButton(const QString &toolTip, const QIcon &icon)
{
    auto *button = new QPushButton(this);
    button->setFixedSize(30, 30);
    button->setFlat(true);
    button->setObjectName(QStringLiteral("MenuBtn"));
    button->setToolTip(toolTip);
    button->setIcon(icon);
    button->setProperty("isWindowButton", 1);
    button->setProperty("useIconHighlightEffect", 2);
    // Keyboard focus belongs to the dialog's fields and buttons.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void CTitleBar::set_logoIcon(const QString &path)
{
    // QPixmap(path) lets Qt guess the format. A path it cannot read gives a null pixmap, and the
    // label then shows nothing.
    m_pIconLabel->setPixmap(QPixmap(path));
}

void CTitleBar::set_closeIcon(const QString &path)
{
    m_pCloseBtn->setIcon(QIcon(path));
}

void CTitleBar::hide_logo()
{
    // The logo button stays visible.
    m_pIconLabel->hide();
    m_pTitleLabel->hide();
}

void CTitleBar::set_logoLabel(const QString &text, int fontSize, const QString &color)
{
    Q_UNUSED(fontSize)
    Q_UNUSED(color)
    m_pTitleLabel->setText(text);
}

void CTitleBar::set_backgroundColor(const QColor &color)
{
    Q_UNUSED(color)
}

void CTitleBar::insert_userLayout(QLayout *layout, int index, int stretch)
{
    // `index` counts the items of the bar's layout: 0 logo button, 1 icon label, 2 title label, 3
    // spacer, 4 to 7 the buttons. Hidden buttons still take their positions, so index 4 always
    // lands before the return button.
    m_pLayout->insertLayout(index, layout, stretch);
}

void CTitleBar::insert_userWidget(QWidget *widget, int index, int stretch, Qt::Alignment alignment)
{
    // This uses the same indexing as insert_userLayout. For example, index 3 puts the widget
    // between the title and the spacer.
    m_pLayout->insertWidget(index, widget, stretch, alignment);
}
