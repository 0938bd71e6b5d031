// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Watcher.h"

#include <QMenu>

struct BoxItem;
class QAction;

// The context menu of both box views. Every action reports its code
// through signal_right_menu_func_triggered; the views report Unlock or Open
// for Return and a double click the same way.
class RightButtonMenu : public QMenu, public Watcher
{
    Q_OBJECT
public:
    enum Func {
        Unlock = 0,
        Lock = 1,
        PasswordSetting = 2,
        Share = 3,
        Delete = 4,
        Rename = 5,
        Open = 6,
        CreatePassword = 7,
        RemovePassword = 8,
    };

    explicit RightButtonMenu(QWidget *parent = nullptr);

    // Shows only the actions that make sense for `box`.
    void updateForBox(const BoxItem &box);

Q_SIGNALS:
    void signal_right_menu_func_triggered(int func);

public Q_SLOTS:
    void slot_mount_box();
    void slot_umount_box();
    void slot_passwd_box();
    void slot_share_box();
    void slot_delete_box();
    void slot_rename_box();
    void slot_open_box();
    void slot_encrypt_box();
    void slot_decrypt_box();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFont();

    QAction *m_openAction;
    QAction *m_encryptAction;
    QAction *m_decryptAction;
    QAction *m_mountAction;
    QAction *m_umountAction;
    QAction *m_renameAction;
    QAction *m_deleteAction;
    QAction *m_passwdAction;
    bool m_settingFont = false;
};
