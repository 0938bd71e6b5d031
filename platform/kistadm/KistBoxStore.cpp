// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistBoxStore.h"

#include "KistArchiver.h"
#include "KistCrypto.h"
#include "KistError.h"
#include "KistFileIo.h"
#include "KistGlobalKey.h"
#include "KistLog.h"
#include "KistName.h"
#include "KistRestorer.h"
#include "KistSealStream.h"
#include "kistadm.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kist {

namespace {

using State = KistRecord::State;

std::string aadFor(const char *what, const KistRecord &r)
{
    return std::string("kistadm ") + what + " " + r.id;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

int openDir(const std::string &path)
{
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int failErrno(const char *what, const std::string &path)
{
    const int e = errno;
    log_error("%s %s: %s", what, path.c_str(), strerror(e));
    return -error_from_errno(e);
}

struct WipeOnExit {
    std::string &secret;
    ~WipeOnExit() { KistCrypto::wipe(secret); }
};

constexpr size_t kPinSize = 32;
constexpr char kWrapVersion = 2;

// What a passphrase opens: the data key, and since records are
// authenticated also the hash of the one global public key the box
// accepts (zeros until it has met one).
struct Unwrapped {
    std::string dataKey;
    std::string kek;
    std::string pin = std::string(kPinSize, '\0');
    int version = 1;
    ~Unwrapped()
    {
        KistCrypto::wipe(dataKey);
        KistCrypto::wipe(kek);
    }
};

bool isUnset(const std::string &pin)
{
    return pin == std::string(kPinSize, '\0');
}

std::string pinOf(const std::string &globalPub)
{
    std::string h;
    KistCrypto::sm3("kistadm global key " + globalPub, h);
    return h;
}

// The data key is the private scalar of the box key pair; checking it
// against the recorded public half catches a record mixed up with another.
int unwrapWithPassphrase(const KistRecord &r, const std::string &pass, Unwrapped &u)
{
    KistCrypto::KdfParams kdf;
    kdf.algo = r.kdf;
    kdf.iterations = r.kdfIterations;
    kdf.memoryKiB = r.kdfMemory;
    kdf.lanes = r.kdfLanes;
    int rc = KistCrypto::deriveFromPassphrase(pass, r.kdfSalt, kdf, u.kek);
    if (rc != 0)
        return rc;
    std::string payload;
    rc = KistCrypto::aeadOpen(u.kek, r.passWrap, aadFor("passphrase", r), payload);
    if (rc == -ErrCorrupt)
        return -ErrWrongPassphrase;
    if (rc != 0)
        return rc;
    if (payload.size() == KistCrypto::kScalarSize) {
        u.dataKey = payload;
    } else if (payload.size() == KistCrypto::kScalarSize + 1 + kPinSize && payload[KistCrypto::kScalarSize] == kWrapVersion) {
        u.version = kWrapVersion;
        u.dataKey = payload.substr(0, KistCrypto::kScalarSize);
        u.pin = payload.substr(KistCrypto::kScalarSize + 1);
    }
    KistCrypto::wipe(payload);
    std::string pub;
    if (u.dataKey.empty() || KistCrypto::x25519Public(u.dataKey, pub) != 0 || pub != r.boxPublic) {
        log_error("the key of box %s does not match its record", r.name.c_str());
        return -ErrRecord;
    }
    return 0;
}

int wrapWithKek(KistRecord &r, const std::string &kek, const std::string &dataKey, const std::string &pin)
{
    std::string payload = dataKey + std::string(1, kWrapVersion) + pin;
    const int rc = KistCrypto::aeadSeal(kek, payload, aadFor("passphrase", r), r.passWrap);
    KistCrypto::wipe(payload);
    return rc;
}

int wrapWithPassphrase(KistRecord &r, const std::string &pass, const std::string &dataKey, const std::string &pin)
{
    std::string salt, kek;
    KistCrypto::random(salt, KistCrypto::kSaltSize);
    const KistCrypto::KdfParams kdf = KistCrypto::defaultKdf();
    int rc = KistCrypto::deriveFromPassphrase(pass, salt, kdf, kek);
    if (rc == 0) {
        r.kdfSalt = salt;
        r.kdf = kdf.algo;
        r.kdfIterations = kdf.iterations;
        r.kdfMemory = kdf.memoryKiB;
        r.kdfLanes = kdf.lanes;
        rc = wrapWithKek(r, kek, dataKey, pin);
    }
    KistCrypto::wipe(kek);
    return rc;
}

// The lock's secret. It stays on disk only while the box is unlocked, when
// whoever can read it can read the plaintext as well.
int sealKeyFor(const KistRecord &r, const std::string &dataKey, std::string &sealKey)
{
    return KistCrypto::hmacSm3(dataKey, "kistadm seal key " + r.id, sealKey);
}

int recordMac(const KistRecord &r, const std::string &sealKey, std::string &mac)
{
    std::string key;
    int rc = KistCrypto::hmacSm3(sealKey, "kistadm record mac", key);
    if (rc == 0)
        rc = KistCrypto::hmacSm3(key, r.authenticatedText(), mac);
    KistCrypto::wipe(key);
    return rc;
}

int signRecord(KistRecord &r, const std::string &sealKey)
{
    return recordMac(r, sealKey, r.mac);
}

bool recordAuthentic(const KistRecord &r, const std::string &sealKey)
{
    std::string mac;
    return !r.mac.empty() && recordMac(r, sealKey, mac) == 0 && KistCrypto::equal(mac, r.mac);
}

// Once a box has an authenticated record (or a wrap that says it must
// have one), a record that fails the check is not used for anything.
int authenticate(const KistRecord &r, const Unwrapped &u, std::string &sealKey)
{
    int rc = sealKeyFor(r, u.dataKey, sealKey);
    if (rc != 0)
        return rc;
    if ((r.mac.empty() && u.version < kWrapVersion) || recordAuthentic(r, sealKey))
        return 0;
    log_error("the record of box %s was changed by someone else; it is not trusted", r.name.c_str());
    return -ErrTampered;
}

// The data key of an encrypted box as its owner opens it: a wrong
// passphrase is said in the log, the caller only gets the number.
int unwrapForOwner(const KistRecord &r, const std::string &passphrase, Unwrapped &u)
{
    const int rc = unwrapWithPassphrase(r, passphrase, u);
    if (rc == -ErrWrongPassphrase)
        log_error("wrong passphrase for box %s", r.name.c_str());
    return rc;
}

// The data key, and the sealing key once the record proved authentic.
int openKeys(const KistRecord &r, const std::string &passphrase, Unwrapped &u, std::string &sealKey)
{
    const int rc = unwrapForOwner(r, passphrase, u);
    return rc != 0 ? rc : authenticate(r, u, sealKey);
}

// Binds a sealed archive to its box and to the lock that wrote it: its
// header holds the one-time key every chunk is authenticated under.
int archiveMac(const KistRecord &r, const std::string &sealKey, unsigned long long counter, int sealedFd,
               std::string &mac)
{
    std::string header(KistSealStream::kHeaderSize, '\0');
    if (pread(sealedFd, &header[0], header.size(), 0) != static_cast<ssize_t>(header.size())) {
        log_error("cannot read the header of the sealed data of box %s", r.name.c_str());
        return -ErrCorrupt;
    }
    std::string key;
    int rc = KistCrypto::hmacSm3(sealKey, "kistadm archive mac", key);
    if (rc == 0)
        rc = KistCrypto::hmacSm3(key, r.id + "\n" + std::to_string(counter) + "\n" + header, mac);
    KistCrypto::wipe(key);
    return rc;
}

// The global key a box accepts is pinned inside its passphrase wrap: a
// replaced global-key file never receives a wrap of the data key. A box
// that has met no global key yet accepts the first one it sees.
bool applyGlobalKey(const KistPaths &paths, KistRecord &r, const std::string &dataKey, std::string &pin)
{
    KistGlobalKey gk;
    if (gk.load(paths) != 0)
        return false;
    bool changed = false;
    const std::string current = pinOf(gk.publicKey());
    if (isUnset(pin)) {
        pin = current;
        changed = true;
    }
    if (pin != current) {
        log_warning("the global key on disk is not the one box %s accepts; it is ignored", r.name.c_str());
        return changed;
    }
    if (r.keyPub == gk.publicKey())
        return changed;
    std::string eph, wrap;
    if (KistCrypto::sealTo(gk.publicKey(), dataKey, aadFor("global-key", r), eph, wrap) == 0) {
        r.keyPub = gk.publicKey();
        r.keyEphemeral = eph;
        r.keyWrap = wrap;
        changed = true;
    }
    return changed;
}

std::string strayName(int dirFd, const std::string &name)
{
    std::string base = name;
    const size_t marker = strlen(KistBoxStore::kStrayMarker);
    if (base.size() + marker + 8 > 255)
        base.resize(255 - marker - 8);
    for (int i = 1;; ++i) {
        std::string candidate = base + KistBoxStore::kStrayMarker;
        if (i > 1)
            candidate += "-" + std::to_string(i);
        struct stat st;
        if (fstatat(dirFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return candidate;
    }
}

} // namespace

int KistBoxStore::begin()
{
    const char *off = getenv("KISTADM_DISABLE");
    if (off && strcmp(off, "1") == 0)
        return -ErrDisabled;
    if (geteuid() == 0)
        return -ErrRoot;
    int rc = KistCrypto::init();
    if (rc != 0)
        return rc;
    if (!m_paths.resolve()) {
        log_error("cannot find the home directory of uid %u", static_cast<unsigned>(geteuid()));
        return -ErrNoHome;
    }
    return 0;
}

std::string KistBoxStore::sealedPath(const KistRecord &r) const
{
    return m_paths.sealedDir() + "/" + r.id;
}

std::string KistBoxStore::workPath(const KistRecord &r) const
{
    return m_paths.boxRoot() + "/" + r.workDir;
}

std::string KistBoxStore::sealKeyPath(const KistRecord &r) const
{
    return m_paths.recordDir() + "/" + r.id + ".seal";
}

int KistBoxStore::writeSealKey(const KistRecord &r, const std::string &sealKey)
{
    return KistFileIo::writeAtomic(m_paths.recordDir(), r.id + ".seal", sealKey, 0600);
}

// 0 = read, 1 = there is none.
int KistBoxStore::readSealKey(const KistRecord &r, std::string &sealKey)
{
    const int rc = KistFileIo::readFile(sealKeyPath(r), sealKey, 64);
    if (rc == 0 && sealKey.size() != 32) {
        KistCrypto::wipe(sealKey);
        return 1;
    }
    return rc;
}

void KistBoxStore::dropSealKey(const KistRecord &r)
{
    if (unlink(sealKeyPath(r).c_str()) != 0 && errno != ENOENT)
        log_error("cannot remove the sealing key of box %s: %s", r.name.c_str(), strerror(errno));
}

std::string KistBoxStore::relaxLogPath(const KistRecord &r) const
{
    return m_paths.recordDir() + "/" + r.id + ".relaxed";
}

// A lock killed while a closed folder was opened up for reading leaves a
// note of its mode; the folder is closed again before the box is used.
void KistBoxStore::restoreRelaxed(const KistRecord &r, const std::string &dir)
{
    std::string log;
    if (KistFileIo::readFile(relaxLogPath(r), log, 16 << 20) != 0)
        return;
    Fd dirFd(openDir(dir));
    if (dirFd.fd >= 0)
        KistArchiver::restoreModes(dirFd.fd, log);
    unlink(relaxLogPath(r).c_str());
}

std::string KistBoxStore::newWorkDir(const KistRecord &r)
{
    // Box names never start with a dot, so this cannot be a box.
    return "." + r.id + "-" + KistFileIo::randomSuffix();
}

// A symlink put in place of a box folder must not carry a mode change (or
// anything else) to where it points.
int KistBoxStore::setBoxMode(const std::string &dir, unsigned mode)
{
    if (fchmodat(AT_FDCWD, dir.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno == EOPNOTSUPP || errno == ELOOP) {
        log_error("%s is a symbolic link, not a box folder; it is left alone", dir.c_str());
        return -ErrSymlink;
    }
    return failErrno("cannot set the mode of", dir);
}

int KistBoxStore::checkBoxDir(const KistRecord &r)
{
    const std::string dir = m_paths.boxDir(r.name);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return failErrno("cannot examine the box folder", dir);
    if (S_ISLNK(st.st_mode)) {
        log_error("%s is a symbolic link, not a box folder; it is left alone", dir.c_str());
        return -ErrSymlink;
    }
    if (!S_ISDIR(st.st_mode)) {
        log_error("%s is not a folder", dir.c_str());
        return -ErrPathInUse;
    }
    return 0;
}

int KistBoxStore::lockAndRecover()
{
    int rc = m_paths.ensureDataDirs();
    if (rc == 0)
        rc = m_lock.acquire(m_paths.lockFile(), kLockTimeoutMs);
    if (rc == 0)
        rc = recoverAll();
    return rc;
}

void KistBoxStore::removeSealedLeftovers(const KistRecord *only)
{
    std::vector<std::string> names;
    if (KistFileIo::listDir(m_paths.sealedDir(), names) != 0)
        return;
    for (const std::string &n : names) {
        if (n[0] != '.')
            continue;
        if (only && n.rfind("." + only->id + ".", 0) != 0)
            continue;
        unlink((m_paths.sealedDir() + "/" + n).c_str());
    }
}

int KistBoxStore::recoverAll()
{
    std::vector<KistRecord> all;
    int rc = KistRecord::loadAll(m_paths, all);
    if (rc != 0)
        return rc;
    // Temporary files of writes cut short; only lock holders write them.
    removeSealedLeftovers(nullptr);
    std::vector<std::string> names;
    if (KistFileIo::listDir(m_paths.recordDir(), names) == 0) {
        for (const std::string &n : names) {
            if (n[0] == '.')
                unlink((m_paths.recordDir() + "/" + n).c_str());
        }
    }
    for (KistRecord &r : all) {
        rc = recover(r);
        if (rc != 0)
            log_error("box %s could not be repaired yet; will retry on the next call", r.name.c_str());
    }
    return 0;
}

int KistBoxStore::recover(KistRecord &r)
{
    int rc = 0;
    if (!r.renameFrom.empty()) {
        const std::string from = m_paths.boxDir(r.renameFrom), to = m_paths.boxDir(r.name);
        if (!KistFileIo::exists(to) && KistFileIo::exists(from) && ::rename(from.c_str(), to.c_str()) != 0)
            return failErrno("cannot finish renaming", from);
        r.renameFrom.clear();
        if ((rc = r.save(m_paths)) != 0)
            return rc;
    }
    const std::string dir = m_paths.boxDir(r.name);
    switch (r.state) {
    case State::Creating:
        if (KistFileIo::exists(dir) && !KistFileIo::isDir(dir)) {
            log_error("box %s was never completed: %s is in the way", r.name.c_str(), dir.c_str());
            return r.remove(m_paths);
        }
        if ((rc = m_paths.ensureBoxRoot()) != 0 || (rc = KistFileIo::makeDirs(dir, 0700)) != 0)
            return rc;
        r.state = r.encrypted ? State::Unlocked : State::Ready;
        log_warning("finished creating box %s after an interruption", r.name.c_str());
        return r.save(m_paths);
    case State::Deleting:
        log_warning("finishing the deletion of box %s after an interruption", r.name.c_str());
        return finishDelete(r);
    case State::Unlocking:
        log_warning("undoing the interrupted unlocking of box %s", r.name.c_str());
        return undoUnlock(r);
    case State::UnlockCommit:
        log_warning("finishing the interrupted unlocking of box %s", r.name.c_str());
        return commitUnlock(r);
    case State::LockCommit:
        log_warning("finishing the interrupted locking of box %s", r.name.c_str());
        return finishLock(r);
    case State::Locking:
        log_warning("undoing the interrupted locking of box %s", r.name.c_str());
        if ((rc = abortLock(r)) != 0)
            return rc;
        return recover(r);
    case State::Locked: {
        struct stat st;
        if (lstat(dir.c_str(), &st) != 0) {
            if ((rc = m_paths.ensureBoxRoot()) != 0)
                return rc;
            if (mkdir(dir.c_str(), 0500) != 0 && errno != EEXIST)
                return failErrno("cannot recreate the folder", dir);
            return setBoxMode(dir, 0500);
        }
        if (S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0500)
            return setBoxMode(dir, 0500);
        return 0;
    }
    case State::Unlocked: {
        // A sealed copy left by an interrupted lock is stale: the folder
        // holds the truth while unlocked. Unless the folder is empty: then
        // a power cut may have lost the record's last steps, and the seal
        // is kept until the next lock replaces it.
        if (!KistFileIo::exists(sealedPath(r)))
            return 0;
        std::vector<std::string> names;
        if (KistFileIo::listDir(dir, names) != 0 || names.empty()) {
            log_warning("box %s is unlocked and empty, but has sealed data; the seal is kept",
                        r.name.c_str());
            return 0;
        }
        if (unlink(sealedPath(r).c_str()) == 0)
            KistFileIo::syncDir(m_paths.sealedDir());
        return 0;
    }
    case State::Ready:
        return 0;
    }
    return 0;
}

int KistBoxStore::finishDelete(KistRecord &r)
{
    int rc = KistFileIo::removeTree(m_paths.boxDir(r.name));
    if (rc != 0)
        return rc;
    if (unlink(sealedPath(r).c_str()) != 0 && errno != ENOENT)
        return failErrno("cannot remove the sealed data", sealedPath(r));
    removeSealedLeftovers(&r);
    KistFileIo::syncDir(m_paths.sealedDir());
    dropSealKey(r);
    unlink(relaxLogPath(r).c_str());
    return r.remove(m_paths);
}

int KistBoxStore::undoUnlock(KistRecord &r)
{
    const std::string dir = m_paths.boxDir(r.name);
    int rc = 0;
    if (!r.workDir.empty()) {
        rc = KistFileIo::removeTree(workPath(r));
    } else {
        if ((rc = setBoxMode(dir, 0700)) != 0)
            return rc;
        Fd boxFd(openDir(dir));
        if (boxFd.fd < 0)
            return failErrno("cannot open the box folder", dir);
        rc = KistFileIo::removeTreeAt(boxFd.fd, kStagingName);
        fsync(boxFd.fd);
    }
    if (rc != 0)
        return rc;
    if ((rc = setBoxMode(dir, 0500)) != 0)
        return rc;
    dropSealKey(r);
    r.state = State::Locked;
    r.workDir.clear();
    return r.save(m_paths);
}

// Moves every entry of one folder into another. Whatever is already in the
// target cannot be ours (restored entries are moved, never copied) and is
// kept under a marked name.
int KistBoxStore::moveEntries(int fromFd, int toFd, const std::string &boxName)
{
    std::vector<std::string> names;
    int rc = KistFileIo::listDirAt(fromFd, names);
    if (rc != 0)
        return rc;
    const std::string dir = m_paths.boxDir(boxName);
    for (const std::string &n : names) {
        // Moving a folder rewrites its "..", which takes write access to
        // it; a read-only one is opened for that instant only.
        struct stat st;
        const bool relax = fstatat(fromFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode) && (st.st_mode & 0200) == 0;
        if (relax)
            fchmodat(fromFd, n.c_str(), (st.st_mode & 07777) | 0200, AT_SYMLINK_NOFOLLOW);
        while (renameat2(fromFd, n.c_str(), toFd, n.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EEXIST)
                return failErrno("cannot move an entry into", dir);
            const std::string stray = strayName(toFd, n);
            if (renameat2(toFd, n.c_str(), toFd, stray.c_str(), RENAME_NOREPLACE) != 0)
                return failErrno("cannot set aside a stray entry in", dir);
            log_warning("box %s: \"%s\" was found in the locked box's folder and is kept as \"%s\"",
                        boxName.c_str(), n.c_str(), stray.c_str());
        }
        if (relax)
            fchmodat(toFd, n.c_str(), st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
    }
    return 0;
}

int KistBoxStore::commitUnlock(KistRecord &r)
{
    const std::string dir = m_paths.boxDir(r.name);
    int rc = setBoxMode(dir, 0700);
    if (rc != 0)
        return rc;
    Fd boxFd(openDir(dir));
    if (boxFd.fd < 0)
        return failErrno("cannot open the box folder", dir);
    const bool inside = r.workDir.empty();
    const std::string stagePath = inside ? dir + "/" + kStagingName : workPath(r);
    Fd stageFd(openDir(stagePath));
    if (stageFd.fd >= 0) {
        if ((rc = moveEntries(stageFd.fd, boxFd.fd, r.name)) != 0)
            return rc;
        fsync(stageFd.fd);
        const int removed = inside ? unlinkat(boxFd.fd, kStagingName, AT_REMOVEDIR) : rmdir(stagePath.c_str());
        if (removed != 0 && errno != ENOENT)
            return failErrno("cannot remove the staging folder", stagePath);
    } else if (errno != ENOENT) {
        return failErrno("cannot open the staging folder", stagePath);
    }
    if (fsync(boxFd.fd) != 0)
        return failErrno("cannot sync", dir);
    // Durable before the sealed copy goes: after a power cut the record
    // must not point at a staging folder whose content has moved on.
    r.state = State::Unlocked;
    r.workDir.clear();
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    // Only now, with the plaintext complete and recorded, may the sealed
    // copy go.
    if (unlink(sealedPath(r).c_str()) != 0 && errno != ENOENT)
        log_error("cannot remove the sealed copy of box %s: %s", r.name.c_str(), strerror(errno));
    KistFileIo::syncDir(m_paths.sealedDir());
    return 0;
}

int KistBoxStore::finishLock(KistRecord &r)
{
    const std::string dir = m_paths.boxDir(r.name);
    int rc = 0;
    if (!r.workDir.empty()) {
        // The box was set aside before sealing; whatever sits at its path
        // now arrived later and is kept for the next unlock.
        if ((rc = KistFileIo::removeTree(workPath(r))) != 0)
            return rc;
        if (mkdir(dir.c_str(), 0500) != 0 && errno != EEXIST)
            return failErrno("cannot recreate the folder", dir);
    } else {
        if (KistFileIo::exists(dir) && (rc = setBoxMode(dir, 0700)) != 0)
            return rc;
        Fd boxFd(openDir(dir));
        if (boxFd.fd < 0 && errno != ENOENT)
            return failErrno("cannot open the box folder", dir);
        if (boxFd.fd >= 0) {
            if ((rc = KistFileIo::removeContents(boxFd.fd)) != 0)
                return rc;
        } else if (mkdir(dir.c_str(), 0500) != 0) {
            return failErrno("cannot recreate the folder", dir);
        }
    }
    if ((rc = setBoxMode(dir, 0500)) != 0)
        return rc;
    unlink(relaxLogPath(r).c_str());
    dropSealKey(r);
    // Neither the removals nor this record need syncing: should a power cut
    // undo them, the record still says lock-commit and the removal is redone.
    r.state = State::Locked;
    r.workDir.clear();
    return r.save(m_paths, false);
}

// Puts a box that was set aside for locking back in place, unlocked.
int KistBoxStore::abortLock(KistRecord &r)
{
    const std::string dir = m_paths.boxDir(r.name), aside = workPath(r);
    if (!r.workDir.empty() && KistFileIo::exists(aside)) {
        if (renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, dir.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EEXIST)
                return failErrno("cannot put the box folder back:", dir);
            // Something made a new folder at the box's path meanwhile.
            int rc = setBoxMode(dir, 0700);
            if (rc != 0)
                return rc;
            Fd boxFd(openDir(dir)), asideFd(openDir(aside));
            if (boxFd.fd < 0 || asideFd.fd < 0)
                return failErrno("cannot open the box folder", boxFd.fd < 0 ? dir : aside);
            if ((rc = moveEntries(asideFd.fd, boxFd.fd, r.name)) != 0)
                return rc;
            fsync(boxFd.fd);
            if (rmdir(aside.c_str()) != 0)
                return failErrno("cannot remove", aside);
        }
        KistFileIo::syncDir(m_paths.boxRoot());
    }
    restoreRelaxed(r, dir);
    r.state = State::Unlocked;
    r.workDir.clear();
    return r.save(m_paths);
}

int KistBoxStore::markStrays(int boxFd, const std::string &boxName)
{
    const std::string dir = m_paths.boxDir(boxName);
    std::vector<std::string> names;
    int rc = KistFileIo::listDirAt(boxFd, names);
    if (rc != 0)
        return rc;
    for (const std::string &n : names) {
        if (n.find(kStrayMarker) != std::string::npos) {
            log_warning("box %s: \"%s\" from an earlier unlock is still in the box folder", boxName.c_str(),
                        n.c_str());
            continue;
        }
        const std::string stray = strayName(boxFd, n);
        if (renameat2(boxFd, n.c_str(), boxFd, stray.c_str(), RENAME_NOREPLACE) != 0)
            return failErrno("cannot set aside a stray entry in", dir);
        log_warning("box %s: \"%s\" was found in the locked box's folder and is kept as \"%s\"",
                    boxName.c_str(), n.c_str(), stray.c_str());
    }
    return 0;
}

bool KistBoxStore::nameTaken(const std::string &name, const std::string &exceptId)
{
    std::vector<KistRecord> all;
    KistRecord::loadAll(m_paths, all);
    for (const KistRecord &r : all) {
        if (r.id != exceptId && (r.name == name || r.renameFrom == name))
            return true;
    }
    return false;
}

int KistBoxStore::checkPath(const std::string &name)
{
    if (m_paths.boxDir(name).size() >= BOX_PATH_SIZE) {
        log_error("the folder of box %s would not fit in %d bytes", name.c_str(), BOX_PATH_SIZE);
        return -ErrInvalidName;
    }
    return 0;
}

int KistBoxStore::findLocked(const char *name, KistRecord &r)
{
    int rc = KistName::check(name);
    if (rc == 0)
        rc = lockAndRecover();
    if (rc == 0)
        rc = KistRecord::findByName(m_paths, name, r);
    return rc;
}

int KistBoxStore::list(std::vector<KistRecord> &out)
{
    out.clear();
    if (!KistFileIo::isDir(m_paths.recordDir()))
        return 0;
    // Readers never wait: records are replaced atomically, so they are
    // consistent even while a long lock or unlock is running.
    if (m_lock.tryAcquire(m_paths.lockFile()))
        recoverAll();
    const int rc = KistRecord::loadAll(m_paths, out);
    m_lock.release();
    if (rc != 0)
        return rc;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const KistRecord &r) {
                                 return r.state == State::Deleting || r.state == State::Creating;
                             }),
              out.end());
    std::sort(out.begin(), out.end(), [](const KistRecord &a, const KistRecord &b) { return a.name < b.name; });
    return 0;
}

int KistBoxStore::info(const char *name, KistRecord &out)
{
    int rc = KistName::check(name);
    if (rc != 0)
        return rc;
    std::vector<KistRecord> all;
    if ((rc = list(all)) != 0)
        return rc;
    for (KistRecord &r : all) {
        if (r.name == name) {
            out = std::move(r);
            return 0;
        }
    }
    return -ErrNotFound;
}

void KistBoxStore::fillInfo(const KistRecord &r, box_info *info) const
{
    memset(info, 0, sizeof *info);
    snprintf(info->name, sizeof info->name, "%s", r.name.c_str());
    snprintf(info->path, sizeof info->path, "%s", m_paths.boxDir(r.name).c_str());
    snprintf(info->owner, sizeof info->owner, "%s", KistPaths::loginName().c_str());
    if (r.encrypted)
        info->flags[0] |= BOX_FLAG_ENCRYPTED;
    if (r.unlockedForCaller())
        info->flags[0] |= BOX_FLAG_UNLOCKED;
}

int KistBoxStore::createCommon(const char *name, KistRecord &r)
{
    int rc = KistName::check(name);
    if (rc == 0)
        rc = lockAndRecover();
    if (rc == 0)
        rc = checkPath(name);
    if (rc != 0)
        return rc;
    if (nameTaken(name, std::string())) {
        log_error("a box named %s already exists", name);
        return -ErrExists;
    }
    const std::string dir = m_paths.boxDir(name);
    if (KistFileIo::exists(dir)) {
        log_error("%s already exists and is not a box", dir.c_str());
        return -ErrPathInUse;
    }
    r.name = name;
    // The record goes first, so a crash leaves something to finish rather
    // than a nameless folder.
    const State final = r.state;
    r.state = State::Creating;
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    if ((rc = m_paths.ensureBoxRoot()) != 0 || (rc = KistFileIo::makeDirs(dir, 0700)) != 0) {
        r.remove(m_paths);
        return rc;
    }
    r.state = final;
    return r.save(m_paths);
}

int KistBoxStore::createPlain(const char *name)
{
    KistRecord r;
    r.id = KistRecord::newId();
    r.state = State::Ready;
    return createCommon(name, r);
}

int KistBoxStore::createEncrypted(const char *name, const std::string &passphrase)
{
    int rc = KistName::check(name);
    if (rc != 0)
        return rc;
    KistRecord r;
    r.id = KistRecord::newId();
    r.encrypted = true;
    r.state = State::Unlocked;
    std::string dataKey, sealKey, pin(kPinSize, '\0');
    KistCrypto::random(dataKey, KistCrypto::kScalarSize);
    rc = KistCrypto::x25519Public(dataKey, r.boxPublic);
    if (rc == 0 && (rc = m_paths.ensureDataDirs()) == 0)
        applyGlobalKey(m_paths, r, dataKey, pin);
    if (rc == 0)
        rc = wrapWithPassphrase(r, passphrase, dataKey, pin);
    if (rc == 0)
        rc = sealKeyFor(r, dataKey, sealKey);
    KistCrypto::wipe(dataKey);
    if (rc == 0)
        rc = signRecord(r, sealKey);
    // The new box starts unlocked, so it needs its sealing key.
    if (rc == 0)
        rc = writeSealKey(r, sealKey);
    KistCrypto::wipe(sealKey);
    if (rc == 0 && (rc = createCommon(name, r)) != 0)
        dropSealKey(r);
    return rc;
}

int KistBoxStore::remove(const char *name)
{
    KistRecord r;
    int rc = findLocked(name, r);
    if (rc != 0)
        return rc;
    r.state = State::Deleting;
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    return finishDelete(r);
}

int KistBoxStore::rename(const char *oldName, const char *newName)
{
    int rc = KistName::check(newName);
    if (rc != 0)
        return rc;
    KistRecord r;
    if ((rc = findLocked(oldName, r)) != 0)
        return rc;
    if (r.name == newName)
        return 0;
    if ((rc = checkPath(newName)) != 0)
        return rc;
    if (nameTaken(newName, r.id)) {
        log_error("cannot rename box %s: a box named %s already exists", oldName, newName);
        return -ErrExists;
    }
    const std::string from = m_paths.boxDir(oldName), to = m_paths.boxDir(newName);
    if (KistFileIo::exists(to)) {
        log_error("cannot rename box %s: %s is in the way", oldName, to.c_str());
        return -ErrPathInUse;
    }
    r.renameFrom = r.name;
    r.name = newName;
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
        rc = failErrno("cannot rename", from);
        r.name = r.renameFrom;
        r.renameFrom.clear();
        r.save(m_paths);
        return rc;
    }
    KistFileIo::syncDir(m_paths.boxRoot());
    r.renameFrom.clear();
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    // A locked box whose folder had vanished gets it back here.
    return recover(r);
}

int KistBoxStore::mount(const char *name, const std::string &passphrase)
{
    KistRecord r;
    int rc = findLocked(name, r);
    if (rc != 0)
        return rc;
    if (!r.encrypted)
        return -ErrNotEncrypted;
    Unwrapped u;
    std::string sealKey;
    WipeOnExit wipeSealKey{ sealKey };
    if ((rc = openKeys(r, passphrase, u, sealKey)) != 0)
        return rc;
    const std::string dir = m_paths.boxDir(r.name);
    const std::string sealed = sealedPath(r);
    Fd sealedFd;
    if (r.state != State::Unlocked) {
        sealedFd.fd = open(sealed.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (sealedFd.fd < 0) {
            log_error("the sealed data of box %s is missing: %s", r.name.c_str(), strerror(errno));
            return -ErrCorrupt;
        }
        // Only the archive this box's own lock wrote last is restored: not
        // one sealed to its public key by someone else, not an older one.
        if (u.version >= kWrapVersion || !r.sealMac.empty()) {
            std::string mac;
            if (r.sealMac.empty() || archiveMac(r, sealKey, r.sealCounter, sealedFd.fd, mac) != 0
                || !KistCrypto::equal(mac, r.sealMac)) {
                log_error("box %s stays locked: its sealed data is not what its last lock wrote", r.name.c_str());
                return -ErrCorrupt;
            }
        }
    }
    // Boxes of older records get the new wrap and their record's
    // authentication here, with the key encryption key already at hand.
    bool changed = u.version < kWrapVersion || r.mac.empty();
    changed = applyGlobalKey(m_paths, r, u.dataKey, u.pin) || changed;
    // An archive an older lock wrote is taken as it is (as before), and
    // bound to the record now, should this unlock be cut short.
    if (sealedFd.fd >= 0 && r.sealMac.empty()
        && (rc = archiveMac(r, sealKey, r.sealCounter, sealedFd.fd, r.sealMac)) != 0)
        return rc;
    if (changed) {
        if ((rc = wrapWithKek(r, u.kek, u.dataKey, u.pin)) != 0 || (rc = signRecord(r, sealKey)) != 0
            || (rc = r.save(m_paths)) != 0)
            return rc;
    }
    if (r.state == State::Unlocked)
        return writeSealKey(r, sealKey);

    if ((rc = checkBoxDir(r)) != 0 || (rc = setBoxMode(dir, 0700)) != 0)
        return rc;
    Fd boxFd(openDir(dir));
    if (boxFd.fd < 0) {
        rc = failErrno("cannot open the box folder", dir);
        setBoxMode(dir, 0500);
        return rc;
    }
    if ((rc = markStrays(boxFd.fd, r.name)) == 0) {
        r.state = State::Unlocking;
        r.workDir = newWorkDir(r);
        rc = r.save(m_paths);
    }
    if (rc != 0) {
        setBoxMode(dir, 0500);
        return rc;
    }
    const std::string stage = workPath(r);
    Fd stageFd;
    if (mkdir(stage.c_str(), 0700) != 0 || (stageFd.fd = openDir(stage)) < 0)
        rc = failErrno("cannot create the staging folder", stage);
    if (rc == 0)
        rc = KistRestorer::restore(sealedFd.fd, u.dataKey, stageFd.fd);
    KistCrypto::wipe(u.dataKey);
    // The plaintext must be on disk before the record says it is complete.
    if (rc == 0)
        rc = KistFileIo::syncFs(stageFd.fd);
    if (rc == 0 && fsync(stageFd.fd) != 0)
        rc = failErrno("cannot sync", stage);
    if (rc == 0)
        rc = KistFileIo::syncDir(m_paths.boxRoot());
    if (rc != 0) {
        if (rc == -ErrCorrupt)
            log_error("box %s stays locked: its sealed data failed verification", r.name.c_str());
        undoUnlock(r);
        return rc;
    }
    // The lock needs its secret from the moment the box counts as unlocked.
    if (rc == 0)
        rc = writeSealKey(r, sealKey);
    r.state = State::UnlockCommit;
    if (rc != 0 || (rc = r.save(m_paths)) != 0) {
        undoUnlock(r);
        return rc;
    }
    return commitUnlock(r);
}

int KistBoxStore::umount(const char *name)
{
    KistRecord r;
    int rc = findLocked(name, r);
    if (rc != 0)
        return rc;
    if (!r.encrypted)
        return -ErrNotEncrypted;
    if (r.state == State::Locked)
        return 0;
    if ((rc = checkBoxDir(r)) != 0)
        return rc;
    // The lock seals only to the key pair of an authenticated record.
    // Records that never had authentication (boxes not unlocked since it
    // came) are locked as before and get it at their next unlock.
    std::string sealKey;
    WipeOnExit wipeSealKey{ sealKey };
    const int haveKey = readSealKey(r, sealKey);
    if (haveKey < 0)
        return haveKey;
    if (haveKey == 1 && !r.mac.empty()) {
        log_error("box %s cannot be locked: its sealing key is missing", r.name.c_str());
        return -ErrNoSealKey;
    }
    if (haveKey == 0 && !recordAuthentic(r, sealKey)) {
        log_error("box %s is not locked: its record was changed by someone else", r.name.c_str());
        return -ErrTampered;
    }
    // The folder is moved out of the way first: from then on nothing new
    // can be opened through the box's path, and whoever still holds a file
    // open is caught by the checks below instead of losing writes.
    const std::string dir = m_paths.boxDir(r.name);
    r.state = State::Locking;
    r.workDir = newWorkDir(r);
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    const std::string aside = workPath(r);
    if (renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
        rc = failErrno("cannot move the box folder aside:", dir);
        abortLock(r);
        return rc;
    }
    Fd boxFd(openDir(aside));
    if (boxFd.fd < 0) {
        rc = failErrno("cannot open the box folder", aside);
        abortLock(r);
        return rc;
    }
    const std::string tmpName = "." + r.id + "." + KistFileIo::randomSuffix();
    const std::string tmp = m_paths.sealedDir() + "/" + tmpName;
    Fd outFd(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (outFd.fd < 0) {
        rc = failErrno("cannot create", tmp);
        abortLock(r);
        return rc;
    }
    Fd relaxFd(open(relaxLogPath(r).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    KistArchiver::Snapshot sealedTree, now;
    rc = KistArchiver::seal(boxFd.fd, outFd.fd, r.boxPublic, sealedTree, relaxFd.fd);
    if (rc == 0 && fsync(outFd.fd) != 0)
        rc = failErrno("cannot sync", tmp);
    if (rc == 0 && close(outFd.fd) != 0)
        rc = failErrno("cannot close", tmp);
    outFd.fd = -1;
    // Files created, removed or written since they were read.
    if (rc == 0)
        rc = KistArchiver::snapshot(boxFd.fd, now, relaxFd.fd);
    if (rc == 0 && now != sealedTree) {
        log_error("box %s: files were added, removed or changed while it was being locked", r.name.c_str());
        rc = -ErrChanged;
    }
    if (rc == 0 && haveKey == 0) {
        Fd sealedFd(open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        rc = sealedFd.fd < 0 ? failErrno("cannot open", tmp)
                             : archiveMac(r, sealKey, r.sealCounter + 1, sealedFd.fd, r.sealMac);
        if (rc == 0) {
            ++r.sealCounter;
            rc = signRecord(r, sealKey);
        }
    }
    bool placed = false;
    if (rc == 0 && !(placed = ::rename(tmp.c_str(), sealedPath(r).c_str()) == 0))
        rc = failErrno("cannot rename into place", sealedPath(r));
    if (rc == 0)
        rc = KistFileIo::syncDir(m_paths.sealedDir());
    if (rc != 0) {
        unlink(tmp.c_str());
        if (placed)
            unlink(sealedPath(r).c_str());
        const int undo = abortLock(r);
        log_error("box %s stays unlocked; nothing was removed%s", r.name.c_str(),
                  undo == 0 ? "" : " (its folder is still set aside and is put back at the next call)");
        return rc;
    }
    // The sealed copy is durable; from here on the plaintext may go.
    r.state = State::LockCommit;
    if ((rc = r.save(m_paths)) != 0)
        return rc;
    return finishLock(r);
}

int KistBoxStore::salvage(const char *name, const std::string &passphrase, const std::string &target,
                          std::vector<std::string> &lost)
{
    KistRecord r;
    int rc = findLocked(name, r);
    if (rc != 0)
        return rc;
    if (!r.encrypted)
        return -ErrNotEncrypted;
    if (r.state != State::Locked) {
        log_error("box %s is not locked; its folder holds everything there is", r.name.c_str());
        return -ErrInvalidArgument;
    }
    Unwrapped u;
    std::string sealKey;
    WipeOnExit wipeSealKey{ sealKey };
    if ((rc = openKeys(r, passphrase, u, sealKey)) != 0)
        return rc;
    Fd sealedFd(open(sealedPath(r).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (sealedFd.fd < 0) {
        log_error("the sealed data of box %s is missing: %s", r.name.c_str(), strerror(errno));
        return -ErrCorrupt;
    }
    // Damaged chunks are skipped, but an archive someone else sealed to the
    // box's public key is still refused as a whole.
    if (!r.sealMac.empty()) {
        std::string mac;
        if (archiveMac(r, sealKey, r.sealCounter, sealedFd.fd, mac) != 0 || !KistCrypto::equal(mac, r.sealMac)) {
            log_error("box %s: its sealed data is not what its last lock wrote; nothing is salvaged", r.name.c_str());
            return -ErrCorrupt;
        }
    }
    if (target.empty() || target[0] != '/') {
        log_error("the salvage folder must be given as an absolute path");
        return -ErrInvalidArgument;
    }
    if (mkdir(target.c_str(), 0700) != 0)
        return failErrno("cannot create the salvage folder", target);
    Fd targetFd(openDir(target));
    if (targetFd.fd < 0)
        return failErrno("cannot open the salvage folder", target);
    rc = KistRestorer::salvage(sealedFd.fd, u.dataKey, targetFd.fd, lost);
    if (rc == 0 && fsync(targetFd.fd) != 0)
        rc = failErrno("cannot sync", target);
    for (const std::string &l : lost)
        log_warning("box %s: not salvaged: %s", r.name.c_str(), l.c_str());
    return rc;
}

int KistBoxStore::verifyPassphrase(const char *name, const std::string &passphrase)
{
    KistRecord r;
    int rc = info(name, r);
    if (rc != 0)
        return rc;
    if (!r.encrypted)
        return -ErrNotEncrypted;
    Unwrapped u;
    rc = unwrapWithPassphrase(r, passphrase, u);
    if (rc == -ErrWrongPassphrase)
        return 0;
    return rc == 0 ? 1 : rc;
}

int KistBoxStore::changePassphrase(const char *name, const std::string &oldPass, const std::string &newPass)
{
    KistRecord r;
    int rc = findLocked(name, r);
    if (rc != 0)
        return rc;
    if (!r.encrypted)
        return -ErrNotEncrypted;
    Unwrapped u;
    if ((rc = unwrapForOwner(r, oldPass, u)) != 0)
        return rc;
    std::string sealKey;
    if ((rc = authenticate(r, u, sealKey)) == 0) {
        applyGlobalKey(m_paths, r, u.dataKey, u.pin);
        rc = wrapWithPassphrase(r, newPass, u.dataKey, u.pin);
    }
    rc = rc ? rc : finishKeyChange(r, sealKey);
    KistCrypto::wipe(sealKey);
    return rc;
}

// Signs and stores a record whose wraps changed; an unlocked box gets its
// sealing key (again), so a lost one is mended by any passphrase change.
int KistBoxStore::finishKeyChange(KistRecord &r, const std::string &sealKey)
{
    int rc = signRecord(r, sealKey);
    if (rc == 0 && r.unlockedForCaller())
        rc = writeSealKey(r, sealKey);
    return rc ? rc : r.save(m_paths);
}

int KistBoxStore::changePassphraseByKey(const char *name, const std::string &key, const std::string &newPass)
{
    KistRecord r;
    int rc = findLocked(name, r);
    if (rc != 0)
        return rc;
    if (!r.encrypted)
        return -ErrNotEncrypted;
    KistGlobalKey gk;
    rc = gk.load(m_paths);
    if (rc == 1)
        return -ErrNoGlobalKey;
    if (rc != 0)
        return rc;
    std::string priv, dataKey;
    bool ok = false;
    if ((rc = gk.check(key, priv, ok)) != 0)
        return rc;
    if (!ok) {
        log_error("wrong global key given for box %s", r.name.c_str());
        return -ErrWrongKey;
    }
    if (r.keyWrap.empty() || r.keyPub != gk.publicKey()) {
        KistCrypto::wipe(priv);
        log_error("box %s has no wrap for the current global key", r.name.c_str());
        return -ErrNoKeyWrap;
    }
    rc = KistCrypto::openSealed(priv, r.keyEphemeral, r.keyWrap, aadFor("global-key", r), dataKey);
    KistCrypto::wipe(priv);
    if (rc == -ErrCorrupt) {
        log_error("the global-key wrap of box %s is damaged", r.name.c_str());
        return -ErrRecord;
    }
    std::string pub, sealKey;
    if (rc == 0 && (KistCrypto::x25519Public(dataKey, pub) != 0 || pub != r.boxPublic))
        rc = -ErrRecord;
    // The recovery key is the owner's last resort: a record that fails its
    // check is signed anew rather than refused. Nothing it covers can be
    // forged without the data key, which this path has just proven.
    if (rc == 0 && (rc = sealKeyFor(r, dataKey, sealKey)) == 0 && !r.mac.empty() && !recordAuthentic(r, sealKey))
        log_warning("the record of box %s failed its check; it is signed anew after the reset", r.name.c_str());
    if (rc == 0)
        rc = wrapWithPassphrase(r, newPass, dataKey, pinOf(gk.publicKey()));
    KistCrypto::wipe(dataKey);
    rc = rc ? rc : finishKeyChange(r, sealKey);
    KistCrypto::wipe(sealKey);
    return rc;
}

int KistBoxStore::createGlobalKey(std::string &keyText)
{
    int rc = lockAndRecover();
    if (rc != 0)
        return rc;
    KistGlobalKey gk;
    return gk.create(m_paths, keyText);
}

int KistBoxStore::globalKeyExists(bool &exists)
{
    exists = false;
    KistGlobalKey gk;
    const int rc = gk.load(m_paths);
    if (rc < 0)
        return rc;
    exists = rc == 0;
    return 0;
}

int KistBoxStore::verifyGlobalKey(const std::string &keyText, bool &ok)
{
    ok = false;
    KistGlobalKey gk;
    int rc = gk.load(m_paths);
    if (rc == 1)
        return -ErrNoGlobalKey;
    if (rc != 0)
        return rc;
    std::string priv;
    rc = gk.check(keyText, priv, ok);
    KistCrypto::wipe(priv);
    return rc;
}

} // namespace kist
