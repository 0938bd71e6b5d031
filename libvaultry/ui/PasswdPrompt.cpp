// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswdPrompt.h"

#include "BusyCursor.h"
#include "Engine.h"
#include "VaultryLogging.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// A key must not do what the dialog offers no button for.
void clickIfOffered(QAbstractButton *button)
{
    // isHidden tests the button's own hidden flag, so a button hidden by hide() counts as not
    // offered even before the dialog is shown, when isVisible would be false for every button.
    if (!button->isHidden() && button->isEnabled())
        button->click();
}
} // namespace

bool PasswdPrompt::click_forKey(QKeyEvent *event, QAbstractButton *confirm, QAbstractButton *cancel)
{
    // Alt combinations return false and go on to plain widget handling.
    if (event->modifiers() & Qt::AltModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_O:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // The key counts as handled even when the button is not offered, so a dialog with Confirm
        // hidden swallows O, Enter and Return.
        clickIfOffered(confirm);
        return true;
    case Qt::Key_C:
    case Qt::Key_Escape:
        clickIfOffered(cancel);
        return true;
    default:
        return false;
    }
}

QLabel *PasswdPrompt::make_messageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("messageLabel"));
    label->setFixedHeight(32);
    // Labels draw with WindowText; Text carries the red too for styles that
    // use it.
    QPalette red = label->palette();
    red.setColor(QPalette::Text, Qt::red);
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    return label;
}

void PasswdPrompt::clear_message(QLabel *label)
{
    label->clear();
    label->setToolTip(QString());
}

void PasswdPrompt::make_buttons(QWidget *parent, QPushButton *&confirm, QPushButton *&cancel)
{
    // Cancel is created before Confirm, which puts it first in the default tab order, matching its
    // place on the left of the row.
    cancel = new QPushButton(parent);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    cancel->setProperty("useButtonPalette", true);
    confirm = new QPushButton(parent);
    confirm->setObjectName(QStringLiteral("confirmBtn"));
    confirm->setProperty("isImportant", true);
    for (QPushButton *button : {confirm, cancel})
        button->setMinimumSize(96, 36);
}

QHBoxLayout *PasswdPrompt::make_buttonRow(QPushButton *confirm, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The stretch pushes both buttons to the right edge.
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(confirm);
    return row;
}

bool PasswdPrompt::read_box(Box::CEngine *engine, const QString &name, Box::SBoxItem &item)
{
    // The engine reports success as 0; any other value is a failure and is logged with the box
    // name.
    const int ret = engine->get_boxInfoByName(name, item);
    if (ret != 0)
        qCWarning(lcUi) << "cannot read the box" << name << "ret =" << ret;
    return ret == 0;
}

int PasswdPrompt::lock_box(Box::CEngine *engine, const QString &name, bool useKistSM)
{
    // Held for the whole engine call and released when the function returns.
    BusyCursor busy;
    // useKistSM picks the engine's kistsm call; the failure code is returned unchanged to the
    // caller.
    const int ret = useKistSM ? engine->umount_encryptedBoxByKistSM(name) : engine->umount_encryptedBox(name);
    if (ret != 0)
        qCWarning(lcUi) << "locking" << name << "before checking its password failed, ret =" << ret;
    return ret;
}

bool PasswdPrompt::verify_password(Box::CEngine *engine, const QString &name, const QString &password,
                                   bool useKistSM)
{
    BusyCursor busy;
    // The same back-end choice as lock_box; a wrong password is logged only at debug level.
    const bool right = useKistSM ? engine->verify_boxPassphraseByKistSM(name, password)
                                 : engine->verify_boxPassphrase(name, password);
    if (!right)
        qCDebug(lcUi) << "wrong password for" << name;
    return right;
}
