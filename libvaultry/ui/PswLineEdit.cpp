// SPDX-License-Identifier: GPL-3.0-or-later
#include "PswLineEdit.h"

#include "EyeClickLabel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVariant>

namespace {
QPixmap eyePixmap(bool shown)
{
    const QIcon icon = shown
        ? QIcon::fromTheme(QStringLiteral("tevu-eye-display-symbolic"),
                           QIcon(QStringLiteral(":/images/images/image/eyesup.png")))
        : QIcon::fromTheme(QStringLiteral("tevu-eye-hidden-symbolic"),
                           QIcon(QStringLiteral(":/images/images/image/eyesdown.png")));
    return icon.pixmap(QSize(21, 21));
}
} // namespace

PswLineEdit::PswLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // An input method would see (and may remember) the password.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextMargins(0, 0, 25, 0);

    m_pEyeLabel = new EyeClickLabel(this);
    m_pEyeLabel->setMaximumSize(21, 21);
    m_pEyeLabel->setCursor(Qt::ArrowCursor);
    m_pEyeLabel->setProperty("useIconHighlightEffect", 2);
    showEye(false);

    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_pEyeLabel);
    layout->setContentsMargins(0, 0, 8, 0);

    connect(m_pEyeLabel, &EyeClickLabel::click_StatusSignal, this,
            &PswLineEdit::slot_psw_visiable_btn_clicked);
}

void PswLineEdit::showEye(bool shown)
{
    m_pEyeLabel->setPixmap(eyePixmap(shown));
}

void PswLineEdit::slot_psw_visiable_btn_clicked()
{
    m_bShown = !m_bShown;
    setEchoMode(m_bShown ? QLineEdit::Normal : QLineEdit::Password);
    // setEchoMode re-enables input methods for Normal mode.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    showEye(m_bShown);
    Q_EMIT enabled_Signal(!m_bShown);
}

void PswLineEdit::set_iconRestore()
{
    m_bShown = false;
    setEchoMode(QLineEdit::Password);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    showEye(false);
}
