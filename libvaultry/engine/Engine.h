// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SBoxItem.h"

#include <QList>
#include <QString>

namespace Box {

// The one way into box administration. Every change is offered twice: once
// through libkistadm, once through the kistsm tool (methods ending in
// ByKistSM). The caller picks the back end; the engine never does.
//
// Methods returning int give 0 on success. Library methods pass on the
// library's negative result; kistsm methods give the negated exit status,
// or a negative errno value when the tool could not be run to its end.
class CEngine
{
public:
    // The process-wide engine, shared by safedesk and libvaultry. Created
    // when libvaultry is loaded and never destroyed.
    static CEngine *getInstance();

    int init_box();
    bool get_enable();

    // Library back end.
    int get_boxList(QList<SBoxItem> &list);
    int get_boxInfoByName(const QString &name, SBoxItem &item);
    bool is_boxExist(const QString &name);
    int create_normalBox(const QString &name);
    int create_encryptBox(const QString &name, const QString &passwd);
    int delete_box(const QString &name);
    int change_boxName(const QString &oldName, const QString &newName);
    int change_boxPasswd(const QString &name, const QString &oldPasswd, const QString &newPasswd);
    int change_boxPasswdByGlobalKey(const QString &name, const QString &key, const QString &newPasswd);
    bool verify_boxPassphrase(const QString &name, const QString &passwd);
    int mount_ecnryptedBox(const QString &name, QString passwd);
    int umount_encryptedBox(const QString &name);
    bool box_GlobalKeyExist();
    bool verify_GlobalKey(const QString &key);
    int create_GlobalKey(QString &key);

    QString get_currentUserName();

    // kistsm back end.
    int get_boxListByKistSM(QList<SBoxItem> &list);
    int get_boxInfoByNameByKistSM(const QString &name, SBoxItem &item);
    int create_normalBoxByKistSM(const QString &name);
    int create_encryptBoxByKistSM(const QString &name, const QString &passwd);
    int delete_boxByKistSM(const QString &name);
    int delete_boxByKistSM(const QString &name, const QString &passwd);
    int change_boxNameByKistSM(const QString &oldName, const QString &newName);
    int change_boxNameByKistSM(const QString &oldName, const QString &newName, const QString &passwd);
    int change_boxPasswdByKistSM(const QString &name, const QString &oldPasswd, const QString &newPasswd);
    int change_boxPasswdUseKistSMByGlobalKey(const QString &name, const QString &key, const QString &newPasswd);
    int mount_ecnryptedBoxByKistSM(const QString &name, QString passwd);
    int umount_encryptedBoxByKistSM(const QString &name);
    bool verify_boxPassphraseByKistSM(const QString &name, const QString &passwd);
    int create_GlobalKeyByKistSM(QString &key);

private:
    CEngine();
    CEngine(const CEngine &) = delete;
    CEngine &operator=(const CEngine &) = delete;

    bool m_bInit;
};

} // namespace Box
