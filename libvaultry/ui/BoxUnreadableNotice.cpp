// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxUnreadableNotice.h"

#include "BoxFontWatcher.h"
#include "CTitleBar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Width in pixels that the notice line is elided to. It equals the fixed 374-pixel dialog width
// less the 32-pixel margins on each side (374 - 64 = 310).
const int kTextWidth = 310;
}

void BoxUnreadableNotice::build(QDialog *dialog, const QString &boxName)
{
    // The dialog cannot be resized. The margins, stretch and button sizes below are chosen to fit
    // this size.
    dialog->setFixedSize(374, 176);

    // Only the bar's close button stays visible. The bar shows the dialog's window title, so the
    // caller must set that title before build.
    auto *titleBar = new CTitleBar(dialog);
    titleBar->get_menuBtn()->hide();
    titleBar->get_returnBtn()->hide();
    titleBar->get_minimizeBtn()->hide();
    titleBar->set_logoLabel(dialog->windowTitle());

    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("unreadableLabel"));
    // The name may be long or hold anything; elide it, show it as plain text.
    const QString text = tr("Dazi Dade \"%1\" can not be read").arg(boxName);
    label->setTextFormat(Qt::PlainText);
    label->setText(BoxFontWatcher::elided(text, kTextWidth));
    // The tooltip keeps the full, unelided text, so a name cut short by eliding can still be read.
    label->setToolTip(text);

    auto *closeBtn = new QPushButton(tr("Close"), dialog);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    closeBtn->setMinimumSize(96, 36);
    // As the default button, Close is also triggered by Enter.
    closeBtn->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeBtn);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(32, 16, 32, 24);
    content->addWidget(label);
    content->addStretch();
    content->addLayout(buttons);

    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(titleBar);
    outer->addLayout(content);

    // Both close paths reject, so exec() returns QDialog::Rejected (0) whichever one the user
    // takes.
    QObject::connect(closeBtn, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(titleBar->get_closeBtn(), &QPushButton::clicked, dialog, &QDialog::reject);
    closeBtn->setFocus();
}
