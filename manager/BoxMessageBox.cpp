// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxMessageBox.h"

#include "BundledImage.h"
#include "TitleBar.h"
#include "Translation.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>

namespace {

// Builds a fixed 500 by 320 prompt whose icon, text and buttons sit at absolute positions. The
// constructor lays out the widgets once and fills in the empty Prompt type; setMessage swaps the
// title, icon, button placement and text for a type, and showMessage runs the box with exec().
// Confirm accepts; Cancel and the hidden title bar's close button close the widget, which
// WA_DeleteOnClose then deletes.
constexpr int TextWidth = 380;
// With 34 px tall buttons the row spans 238 to 272, inside the 320 px height.
constexpr int ButtonY = 238;

struct MessageType
{
    const char *name;
    const char *icon;
};

// Names stay untranslated here and go through gtr() in setMessage; any type other than 0, 1 and 2,
// negatives included, falls to Complete.
MessageType messageType(int type)
{
    switch (type) {
    case 0:
        return {gtrNoop("Prompt"), ":/images/image/remind.png"};
    case 1:
        return {gtrNoop("Ask"), ":/images/image/question_icon.png"};
    case 2:
        return {gtrNoop("Warning"), ":/images/image/waring.png"};
    default:
        return {gtrNoop("Complete"), ":/images/image/finish.png"};
    }
}

} // namespace

BoxMessageBox::BoxMessageBox(QWidget *parent)
    : FlatDropWidget(parent)
    , m_titleBar(new TitleBar(this))
    , m_iconLabel(new QLabel(this))
    , m_textLabel(new QLabel(this))
    , m_okBtn(new QPushButton(gtr("Confirm"), this))
    , m_cancelBtn(new QPushButton(gtr("Cancel"), this))
{
    setWindowTitle(gtr("Dazi Dade"));
    setWindowIcon(themedIcon(QStringLiteral("ondrel-vaultry"),
                             QStringLiteral(":/images/logo/dazidade@24x.png")));
    setFixedSize(500, 320);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    // The window manager's frame carries the title; the bar only keeps the
    // type name.
    m_titleBar->setGeometry(0, 0, 500, 40);
    m_titleBar->minimizeButton()->hide();
    m_titleBar->menuButton()->hide();
    m_titleBar->returnButton()->hide();
    m_titleBar->hide();
    connect(m_titleBar->closeButton(), &QToolButton::clicked, this, &QWidget::close);

    m_iconLabel->setObjectName(QStringLiteral("MessageIconLabel"));
    m_iconLabel->setFixedSize(56, 56);
    m_iconLabel->setScaledContents(true);
    // (500 - 56) / 2 = 222 centres the icon; the text label below starts at (500 - 380) / 2 = 60
    // for the same reason.
    m_iconLabel->move((500 - 56) / 2, 40);

    m_textLabel->setObjectName(QStringLiteral("MessageTextLabel"));
    m_textLabel->setFixedWidth(TextWidth);
    m_textLabel->setFixedHeight(116);
    m_textLabel->setWordWrap(true);
    m_textLabel->move((500 - TextWidth) / 2, 108);

    for (QPushButton *btn : {m_okBtn, m_cancelBtn}) {
        btn->setObjectName(QStringLiteral("MessageBoxBtn"));
        btn->setProperty("MsgType", QStringLiteral("Complete"));
        btn->setFixedSize(140, 34);
        set_fontBtnSpecial(btn, 50, 1.0f, 16, btn->font(), btn->text(), btn->width());
    }
    m_okBtn->setDefault(true);

    connect(m_okBtn, &QPushButton::clicked, this, &BoxMessageBox::slot_okBtnClicked);
    connect(m_cancelBtn, &QPushButton::clicked, this, &QWidget::close);

    // Gives every widget a type's state before a caller's first setMessage.
    setMessage(0, QString());
}

void BoxMessageBox::setMessage(int type, const QString &text)
{
    const MessageType t = messageType(type);
    m_titleBar->setTitle(gtr(t.name));
    m_iconLabel->setPixmap(bundledPixmap(QLatin1String(t.icon)));

    // Ask shows two buttons at 100 to 240 and 260 to 400, symmetric about the middle at 250; every
    // other type centres Confirm alone at 180 to 320.
    if (type == 1) {
        m_okBtn->move(100, ButtonY);
        m_cancelBtn->move(260, ButtonY);
        m_cancelBtn->show();
    } else {
        m_okBtn->move(180, ButtonY);
        m_cancelBtn->hide();
    }

    // Messages carry box names, which are shown as typed, never as markup.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setText(text);
    // A short text sits in the middle; a long one wraps, and wrapped lines
    // read better from a common left edge.
    const int textWidth = QFontMetrics(m_textLabel->font()).horizontalAdvance(text);
    // horizontalAdvance measures the text as one line: 500 px against the 380 px label wraps and
    // aligns left, while 200 px stays centred.
    m_textLabel->setAlignment(textWidth > m_textLabel->width() ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                                : Qt::Alignment(Qt::AlignCenter));
}

int BoxMessageBox::showMessage(int type, const QString &text)
{
    setMessage(type, text);
    return exec();
}

void BoxMessageBox::slot_okBtnClicked()
{
    accept();
}
