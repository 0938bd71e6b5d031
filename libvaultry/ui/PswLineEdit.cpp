// SPDX-License-Identifier: GPL-3.0-or-later
#include "PswLineEdit.h"

#include "BundledImage.h"
#include "EyeClickLabel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QSignalBlocker>
#include <QVariant>

#include <cstring>

namespace {
QPixmap eyePixmap(bool shown)
{
    const QIcon icon = shown
        ? themedIcon(QStringLiteral("tevu-eye-display-symbolic"),
                     QStringLiteral(":/images/images/image/eyesup.png"))
        : themedIcon(QStringLiteral("tevu-eye-hidden-symbolic"),
                     QStringLiteral(":/images/images/image/eyesdown.png"));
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

PswLineEdit::~PswLineEdit()
{
    // Slots of a dialog that is itself being destroyed must not run.
    const QSignalBlocker blocker(this);
    QString held = text();
    // setText drops the field's own reference and its undo history, so
    // `held` is then the only owner of the buffer the password was typed
    // into, and data() wipes that very buffer rather than a copy. Its spare
    // capacity may still hold characters erased while typing.
    setText(QString());
    if (!held.isEmpty()) {
        QChar *chars = held.data();
        explicit_bzero(chars, size_t(held.capacity()) * sizeof(QChar));
    }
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
