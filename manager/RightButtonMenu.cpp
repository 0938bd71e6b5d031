// SPDX-License-Identifier: GPL-3.0-or-later
#include "RightButtonMenu.h"

#include "BoxItem.h"
#include "Translation.h"

#include <QAction>
#include <QEvent>

// Two actions share the label "Open": m_openAction emits Open and m_mountAction emits Unlock, and
// updateForBox shows at most one of them. The menu shows its entries in the order they are added.
RightButtonMenu::RightButtonMenu(QWidget *parent)
    : QMenu(parent)
{
    m_openAction = new QAction(gtr("Open"), this);
    m_encryptAction = new QAction(gtr("Create Password"), this);
    m_decryptAction = new QAction(gtr("Remove Password"), this);
    m_mountAction = new QAction(gtr("Open"), this);
    m_umountAction = new QAction(gtr("Lock"), this);
    m_renameAction = new QAction(gtr("Rename"), this);
    m_deleteAction = new QAction(gtr("Delete"), this);
    m_passwdAction = new QAction(gtr("Password setting"), this);

    connect(m_openAction, &QAction::triggered, this, &RightButtonMenu::slot_open_box);
    connect(m_encryptAction, &QAction::triggered, this, &RightButtonMenu::slot_encrypt_box);
    connect(m_decryptAction, &QAction::triggered, this, &RightButtonMenu::slot_decrypt_box);
    connect(m_mountAction, &QAction::triggered, this, &RightButtonMenu::slot_mount_box);
    connect(m_umountAction, &QAction::triggered, this, &RightButtonMenu::slot_umount_box);
    connect(m_renameAction, &QAction::triggered, this, &RightButtonMenu::slot_rename_box);
    connect(m_deleteAction, &QAction::triggered, this, &RightButtonMenu::slot_delete_box);
    connect(m_passwdAction, &QAction::triggered, this, &RightButtonMenu::slot_passwd_box);

    addAction(m_openAction);
    addAction(m_encryptAction);
    addAction(m_mountAction);
    addAction(m_decryptAction);
    addAction(m_umountAction);
    addAction(m_passwdAction);
    addAction(m_deleteAction);
    addAction(m_renameAction);

    setMinimumWidth(160);
    applyFont();
    // The menu filters its own events so it can follow the system font size; see eventFilter.
    installEventFilter(this);
}

// Hides every action, then shows those that fit the box. An unencrypted box gets Open, Delete and
// Rename. An encrypted, mounted box adds Lock and Password setting to those. An encrypted box that
// is not mounted gets the unlocking Open, Password setting, Delete and Rename. Create Password and
// Remove Password stay hidden after this call.
void RightButtonMenu::updateForBox(const BoxItem &box)
{
    const QList<QAction *> all = actions();
    for (QAction *a : all)
        a->setVisible(false);

    if (box.nEncrypted) {
        m_passwdAction->setVisible(true);
        if (box.nMounted) {
            m_openAction->setVisible(true);
            m_umountAction->setVisible(true);
        } else {
            m_mountAction->setVisible(true);
        }
    } else {
        m_openAction->setVisible(true);
    }
    m_deleteAction->setVisible(true);
    m_renameAction->setVisible(true);
}

bool RightButtonMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The system font size can change while the menu exists; follow it the
    // next time anything happens to the menu.
    if (watched == this && !m_settingFont && event->type() != QEvent::FontChange)
        applyFont();
    // Never consumes an event; the base result is returned.
    return QMenu::eventFilter(watched, event);
}

void RightButtonMenu::applyFont()
{
    // setFont sends events to the menu itself, and the flag stops those events from calling
    // applyFont again while it runs.
    m_settingFont = true;
    QFont f = font();
    const double systemPoints = get_systemFontPointsize();
    // Example: a system size of 11 gives 12 pixels; 13 gives 13 - 11 + 9.230769 = 11.230769
    // points.
    if (qFuzzyCompare(systemPoints, 11.0))
        f.setPixelSize(12);
    else
        f.setPointSizeF(systemPoints - 11 + 9.230769);
    // Setting the font only when it differs avoids a FontChange and a relayout on every filtered
    // event.
    if (f != font())
        setFont(f);
    m_settingFont = false;
}

// Each slot turns its action into one function code, which BoxTableView forwards when it owns the
// menu.
void RightButtonMenu::slot_mount_box() { Q_EMIT signal_right_menu_func_triggered(Unlock); }
void RightButtonMenu::slot_umount_box() { Q_EMIT signal_right_menu_func_triggered(Lock); }
void RightButtonMenu::slot_passwd_box() { Q_EMIT signal_right_menu_func_triggered(PasswordSetting); }
void RightButtonMenu::slot_share_box() { Q_EMIT signal_right_menu_func_triggered(Share); }
void RightButtonMenu::slot_delete_box() { Q_EMIT signal_right_menu_func_triggered(Delete); }
void RightButtonMenu::slot_rename_box() { Q_EMIT signal_right_menu_func_triggered(Rename); }
void RightButtonMenu::slot_open_box() { Q_EMIT signal_right_menu_func_triggered(Open); }
void RightButtonMenu::slot_encrypt_box() { Q_EMIT signal_right_menu_func_triggered(CreatePassword); }
void RightButtonMenu::slot_decrypt_box() { Q_EMIT signal_right_menu_func_triggered(RemovePassword); }
