// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KistPaths.h"
#include "KistRecord.h"
#include "KistUserLock.h"

#include <string>
#include <vector>

struct box_info;

namespace kist {

// All box operations of the calling user. Every change holds the per-user
// lock for its whole length and first finishes or undoes whatever an earlier,
// interrupted change left behind.
class KistBoxStore
{
public:
    // Refusals shared by every entry point (root, switched off, no home).
    int begin();

    int list(std::vector<KistRecord> &out);
    int info(const char *name, KistRecord &out);
    void fillInfo(const KistRecord &r, box_info *info) const;

    int createPlain(const char *name);
    int createEncrypted(const char *name, const std::string &passphrase);
    int remove(const char *name);
    int rename(const char *oldName, const char *newName);

    int mount(const char *name, const std::string &passphrase);
    int umount(const char *name);
    int verifyPassphrase(const char *name, const std::string &passphrase);
    // Restores what still authenticates of a locked box into the new
    // folder `target`; the box itself stays as it is.
    int salvage(const char *name, const std::string &passphrase, const std::string &target,
                std::vector<std::string> &lost);
    int changePassphrase(const char *name, const std::string &oldPass, const std::string &newPass);
    int changePassphraseByKey(const char *name, const std::string &key, const std::string &newPass);

    int createGlobalKey(std::string &keyText);
    int globalKeyExists(bool &exists);
    int verifyGlobalKey(const std::string &keyText, bool &ok);

    const KistPaths &paths() const { return m_paths; }

    static constexpr int kLockTimeoutMs = 25000;
    // Marks an entry that was found in a locked box's directory.
    static constexpr const char *kStrayMarker = ".found-while-locked";
    // Where boxes of the first record format stage an unlock.
    static constexpr const char *kStagingName = ".kistadm-restore";

private:
    int lockAndRecover();
    int recover(KistRecord &r);
    int recoverAll();
    int findLocked(const char *name, KistRecord &r);
    int createCommon(const char *name, KistRecord &r);
    int finishDelete(KistRecord &r);
    int undoUnlock(KistRecord &r);
    int commitUnlock(KistRecord &r);
    int finishLock(KistRecord &r);
    int abortLock(KistRecord &r);
    int markStrays(int boxFd, const std::string &boxName);
    int moveEntries(int fromFd, int toFd, const std::string &boxName);
    int setBoxMode(const std::string &dir, unsigned mode);
    int checkBoxDir(const KistRecord &r);
    std::string workPath(const KistRecord &r) const;
    std::string relaxLogPath(const KistRecord &r) const;
    std::string sealKeyPath(const KistRecord &r) const;
    int writeSealKey(const KistRecord &r, const std::string &sealKey);
    int readSealKey(const KistRecord &r, std::string &sealKey);
    void dropSealKey(const KistRecord &r);
    int finishKeyChange(KistRecord &r, const std::string &sealKey);
    void restoreRelaxed(const KistRecord &r, const std::string &dir);
    static std::string newWorkDir(const KistRecord &r);
    std::string sealedPath(const KistRecord &r) const;
    void removeSealedLeftovers(const KistRecord *only);
    bool nameTaken(const std::string &name, const std::string &exceptId);
    int checkPath(const std::string &name);

    KistPaths m_paths;
    KistUserLock m_lock;
};

} // namespace kist
