// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxBlankPage.h"

#include "BundledImage.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Builds the page shown when the user has no box: a tool row with a title, New, Delete and a
// hidden Setting button above a centred welcome image, two lines of text and a second New button.
// Both New buttons feed signal_newBtnClicked, and Delete and Setting feed their own signals, so
// the owner listens only to the page's signals. slot_firstBlankPage hides the tool row's title,
// New and Delete, leaving the welcome area's button to create the first box.
QPushButton *toolButton(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    auto *btn = new QPushButton(bundledIcon(QLatin1String(icon)), text, parent);
    btn->setObjectName(QLatin1String(name));
    btn->setToolTip(text);
    btn->setFixedSize(96, 36);
    btn->setProperty("isWindowButton", 1);
    btn->setProperty("useIconHighlightEffect", 2);
    return btn;
}

} // namespace

BoxBlankPage::BoxBlankPage(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(gtr("My Boxes")))
{
    auto *toolRow = new QWidget(this);
    toolRow->setObjectName(QStringLiteral("PrivateBoxToolBarWidget"));
    m_newBtn = toolButton(toolRow, "newBtn", gtr("New"), ":/images/image/icon_add.png");
    m_deleteBtn = toolButton(toolRow, "deleteBtn", gtr("Delete"), ":/images/image/icon_delete.png");
    m_lockBtn = toolButton(toolRow, "lockBtn", gtr("Setting"), ":/images/image/icon_code.png");
    // Hidden from the start; its click stays connected below, but a hidden button cannot be
    // clicked.
    m_lockBtn->hide();
    // The title label was created without a parent in the initializer list; reparenting it here
    // puts it into the tool row, which then owns and deletes it.
    m_title->setParent(toolRow);
    m_title->setObjectName(QStringLiteral("titleLabel"));

    auto *toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->addWidget(m_title);
    toolLayout->addStretch(1);
    toolLayout->addWidget(m_newBtn);
    toolLayout->addWidget(m_deleteBtn);
    toolLayout->addWidget(m_lockBtn);

    auto *background = new QLabel(this);
    background->setObjectName(QStringLiteral("background_label"));
    background->setPixmap(bundledPixmap(QStringLiteral(":/images/newimage/welcome.png")));
    background->setAlignment(Qt::AlignCenter);

    auto *welcome = new QLabel(gtr("Welcome to use Dazi Dade !"), this);
    welcome->setObjectName(QStringLiteral("label_2"));
    welcome->setAlignment(Qt::AlignCenter);
    QFont big = welcome->font();
    // One and a half times the inherited size, for example 10 pt becomes 15 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    welcome->setFont(big);

    auto *hint = new QLabel(gtr("There is more safe to save important files"), this);
    hint->setObjectName(QStringLiteral("label_3"));
    hint->setAlignment(Qt::AlignCenter);

    auto *createBtn = new QPushButton(gtr("New"), this);
    createBtn->setObjectName(QStringLiteral("createBtn"));
    createBtn->setFixedSize(80, 32);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolRow);
    // Stretch 1 above and stretch 2 below share the spare height one to two, so the welcome block
    // sits above the vertical centre.
    layout->addStretch(1);
    layout->addWidget(background, 0, Qt::AlignHCenter);
    layout->addWidget(welcome);
    layout->addWidget(hint);
    layout->addSpacing(12);
    layout->addWidget(createBtn, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    connect(m_newBtn, &QPushButton::clicked, this, &BoxBlankPage::signal_newBtnClicked);
    connect(createBtn, &QPushButton::clicked, this, &BoxBlankPage::signal_newBtnClicked);
    connect(m_deleteBtn, &QPushButton::clicked, this, &BoxBlankPage::signal_delBtnClicked);
    connect(m_lockBtn, &QPushButton::clicked, this, &BoxBlankPage::signal_lockedBtnClicked);
}

void BoxBlankPage::slot_firstBlankPage(bool)
{
    m_title->hide();
    m_newBtn->hide();
    m_deleteBtn->hide();
}
