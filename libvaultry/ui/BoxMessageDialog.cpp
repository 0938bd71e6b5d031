// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxMessageDialog.h"

#include "CTitleBar.h"
#include "XAtomHelper.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BoxMessageDialog::BoxMessageDialog(QWidget *parent)
    : BoxDropDialog(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    initUI();
    initConnections();
}

void BoxMessageDialog::initUI()
{
    // Only the width is fixed here; the height stays free until set_messageBoxHight fixes it.
    setFixedWidth(396);

    XAtomHelper::getInstance()->setStandardWindowHints(this);

    m_pTitleBar = new CTitleBar(this);
    m_pTitleBar->set_backgroundColor(QColor(QStringLiteral("#EAEAEA")));
    m_pTitleBar->get_menuBtn()->hide();
    m_pTitleBar->get_returnBtn()->hide();
    m_pTitleBar->get_minimizeBtn()->hide();
    // With an empty logo text and the logo button hidden, the title bar shows only its close
    // button.
    m_pTitleBar->set_logoLabel(QString());
    m_pTitleBar->get_m_pLogoBtn()->hide();

    m_pIconLabel = new QLabel(this);
    m_pTextLabel = new QLabel(this);
    // Text wider than 284 pixels wraps onto further lines, which makes the dialog's content
    // taller.
    m_pTextLabel->setFixedWidth(284);
    m_pTextLabel->setWordWrap(true);
    // Messages may carry box names and paths; show them literally.
    m_pTextLabel->setTextFormat(Qt::PlainText);

    m_pCancelButton = new QPushButton(this);
    m_pCancelButton->setFixedHeight(36);
    m_pCancelButton->setMinimumWidth(96);
    m_pOkButton = new QPushButton(this);
    m_pOkButton->setFixedHeight(36);
    m_pOkButton->setMinimumWidth(96);

    auto *textRow = new QHBoxLayout;
    textRow->setSpacing(10);
    // Top alignment keeps the icon beside the first line of wrapped text.
    textRow->addWidget(m_pIconLabel, 0, Qt::AlignTop);
    textRow->addWidget(m_pTextLabel);
    textRow->addStretch();

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pCancelButton);
    buttonRow->addSpacing(10);
    buttonRow->addWidget(m_pOkButton);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(32, 0, 32, 24);
    content->addLayout(textRow);
    // When a fixed height exceeds the content, this stretch pushes the buttons to the bottom.
    content->addStretch();
    content->addLayout(buttonRow);

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pTitleBar);
    outer->addLayout(content);

    m_pOkButton->setFocus();
}

void BoxMessageDialog::initConnections()
{
    connect(m_pOkButton, &QPushButton::clicked, this, &BoxMessageDialog::slot_okButtonClick);
    connect(m_pCancelButton, &QPushButton::clicked, this, &BoxMessageDialog::slot_cancelButtonClick);
    // Closing from the title bar counts as Cancel and gives 0.
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this,
            &BoxMessageDialog::slot_cancelButtonClick);
}

void BoxMessageDialog::set_logoIcon(const QString &iconName)
{
    const QIcon icon = QIcon::fromTheme(iconName);
    // A name the icon theme lacks yields a null icon, and the empty pixmap clears any icon shown
    // before.
    m_pIconLabel->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(24, 24)));
}

void BoxMessageDialog::set_labelText(const QString &text)
{
    // Word wrap is set again here, so the text always wraps within the fixed 284-pixel width.
    m_pTextLabel->setWordWrap(true);
    m_pTextLabel->setText(text);
}

void BoxMessageDialog::set_okButton(const QString &text)
{
    m_pOkButton->setText(text);
}

void BoxMessageDialog::set_cancelButton(const QString &text)
{
    m_pCancelButton->setText(text);
}

void BoxMessageDialog::hide_okButton()
{
    // Only the button is hidden; its connection stays.
    m_pOkButton->hide();
}

void BoxMessageDialog::hide_cancelButton()
{
    m_pCancelButton->hide();
}

void BoxMessageDialog::set_messageBoxHight(int height)
{
    // Callers size the dialog to their text, since the width is already fixed at 396.
    setFixedHeight(height);
}

void BoxMessageDialog::slot_okButtonClick()
{
    // exec() gives 1 for OK, and 0 for Cancel or close.
    done(1);
}

void BoxMessageDialog::slot_cancelButtonClick()
{
    done(0);
}
