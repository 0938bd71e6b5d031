// SPDX-License-Identifier: GPL-3.0-or-later
#include "KistRecord.h"

#include "KistError.h"
#include "KistFileIo.h"
#include "KistLog.h"
#include "KistPaths.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

namespace kist {

namespace {

// Must be the first line of every record; parse refuses text whose first line differs.
const char kMagic[] = "kistadm-box 1";

// Two-way table between states and the words in "state=" lines. stateName and parse both walk it,
// so a State missing here serialises as "ready" and can never be parsed back.
const struct {
    KistRecord::State state;
    const char *name;
} kStates[] = {
    { KistRecord::State::Ready, "ready" },
    { KistRecord::State::Creating, "creating" },
    { KistRecord::State::Deleting, "deleting" },
    { KistRecord::State::Locked, "locked" },
    { KistRecord::State::Unlocking, "unlocking" },
    { KistRecord::State::UnlockCommit, "unlock-commit" },
    { KistRecord::State::Unlocked, "unlocked" },
    { KistRecord::State::LockCommit, "lock-commit" },
    { KistRecord::State::Locking, "locking" },
};

// Lowercase hex, high nibble first: the byte 0x5A becomes "5a".
std::string toHex(const std::string &raw)
{
    static const char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

// Accepts only lowercase digits, matching toHex, so odd lengths or uppercase input fail. On
// failure raw may already hold part of the output.
bool fromHex(const std::string &hex, std::string &raw)
{
    if (hex.size() % 2)
        return false;
    raw.clear();
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nib(hex[i]), lo = nib(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        raw += static_cast<char>(hi << 4 | lo);
    }
    return true;
}

// Ids are exactly 16 lowercase hex characters. The same test tells record files from leftover
// temporary files in loadAll and checks parsed ids.
bool validId(const std::string &id)
{
    if (id.size() != 16)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

// A value missing from kStates falls back to "ready".
const char *KistRecord::stateName(State s)
{
    for (const auto &e : kStates) {
        if (e.state == s)
            return e.name;
    }
    return "ready";
}

// Writes the magic line, then one key=value line per field, leaving out keys that would be empty.
// The format line always carries kFormat, not the record's own `format` field.
std::string KistRecord::serialize() const
{
    std::string s = kMagic;
    s += "\nformat=" + std::to_string(kFormat);
    s += "\nid=" + id;
    s += "\nname=" + name;
    s += std::string("\nencrypted=") + (encrypted ? "1" : "0");
    s += std::string("\nstate=") + stateName(state);
    if (!renameFrom.empty())
        s += "\nrename-from=" + renameFrom;
    if (!workDir.empty())
        s += "\nwork-dir=" + workDir;
    // Key material is written only for encrypted boxes; in a plain box's record these fields are
    // dropped even when set.
    if (encrypted) {
        s += "\nbox-public=" + toHex(boxPublic);
        s += "\nkdf=" + kdf;
        if (kdfIterations)
            s += "\nkdf-iterations=" + std::to_string(kdfIterations);
        // Memory and lanes are written only for kdfs other than pbkdf2-sm3.
        if (kdf != "pbkdf2-sm3") {
            s += "\nkdf-memory=" + std::to_string(kdfMemory);
            s += "\nkdf-lanes=" + std::to_string(kdfLanes);
        }
        s += "\nkdf-salt=" + toHex(kdfSalt);
        s += "\npass-wrap=" + toHex(passWrap);
        // The three global-key fields are written together, and only when keyWrap is set.
        if (!keyWrap.empty()) {
            s += "\nkey-public=" + toHex(keyPub);
            s += "\nkey-ephemeral=" + toHex(keyEphemeral);
            s += "\nkey-wrap=" + toHex(keyWrap);
        }
        if (!sealMac.empty()) {
            s += "\nseal-counter=" + std::to_string(sealCounter);
            s += "\nseal-mac=" + toHex(sealMac);
        }
        if (!mac.empty())
            s += "\nmac=" + toHex(mac);
    }
    s += "\n";
    return s;
}

// Resets every field first, so nothing carries over from an earlier parse. format starts at 1, so
// text without a format line reads as format 1. A key that appears twice keeps its last value.
int KistRecord::parse(const std::string &text)
{
    *this = KistRecord();
    format = 1;
    size_t pos = 0;
    bool first = true, haveState = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // Steps past the newline; a last line without one is covered by end = size above.
        pos = end + 1;
        if (first) {
            if (line != kMagic)
                return -ErrRecord;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        // Splits at the first '=', so a value may itself contain '='.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return -ErrRecord;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        bool ok = true;
        if (key == "id") {
            id = value;
        } else if (key == "name") {
            name = value;
        } else if (key == "encrypted") {
            encrypted = value == "1";
        } else if (key == "state") {
            // Only a known state word sets haveState; an unknown word fails the whole parse.
            ok = false;
            for (const auto &e : kStates) {
                if (value == e.name) {
                    state = e.state;
                    ok = haveState = true;
                }
            }
        } else if (key == "rename-from") {
            renameFrom = value;
        } else if (key == "format") {
            // A single digit from 1 to kFormat: with kFormat 2, "1" and "2" pass, while "3", "0"
            // and "02" fail.
            ok = value.size() == 1 && value[0] >= '1' && value[0] <= '0' + kFormat;
            format = ok ? value[0] - '0' : 0;
        } else if (key == "work-dir") {
            // A bare hidden name beside the box folders, nothing else.
            ok = value.size() > 1 && value.size() < 128 && value[0] == '.' && value.find('/') == std::string::npos
                && value != "..";
            workDir = value;
        } else if (key == "box-public") {
            ok = fromHex(value, boxPublic);
        } else if (key == "kdf") {
            ok = value == "pbkdf2-sm3" || value == "argon2id" || value == "scrypt";
            kdf = value;
        } else if (key == "kdf-iterations" || key == "kdf-memory" || key == "kdf-lanes") {
            char *endp = nullptr;
            const unsigned long v = strtoul(value.c_str(), &endp, 10);
            // Decimal only, with the whole string consumed, in the range 1 to 99,999,999. A
            // leading minus is refused explicitly because strtoul would accept and negate it. The
            // field is assigned even when the value is bad, but the parse then fails as a whole.
            ok = !value.empty() && value[0] != '-' && endp && *endp == 0 && v > 0 && v < 100000000;
            (key == "kdf-iterations" ? kdfIterations : key == "kdf-memory" ? kdfMemory : kdfLanes)
                = static_cast<unsigned>(v);
        } else if (key == "kdf-salt") {
            ok = fromHex(value, kdfSalt);
        } else if (key == "pass-wrap") {
            ok = fromHex(value, passWrap);
        } else if (key == "key-public") {
            ok = fromHex(value, keyPub);
        } else if (key == "key-ephemeral") {
            ok = fromHex(value, keyEphemeral);
        } else if (key == "key-wrap") {
            ok = fromHex(value, keyWrap);
        } else if (key == "seal-counter") {
            char *endp = nullptr;
            sealCounter = strtoull(value.c_str(), &endp, 10);
            ok = !value.empty() && value[0] != '-' && endp && *endp == 0;
        } else if (key == "seal-mac") {
            // Both MACs must decode to exactly 32 bytes.
            ok = fromHex(value, sealMac) && sealMac.size() == 32;
        } else if (key == "mac") {
            ok = fromHex(value, mac) && mac.size() == 32;
        }
        // Unknown keys are ignored so that newer records stay readable.
        if (!ok)
            return -ErrRecord;
    }
    // Still being on the first line means the text was empty. Every record needs a valid id, a
    // non-empty name and a known state.
    if (first || !validId(id) || name.empty() || !haveState)
        return -ErrRecord;
    // Encrypted records must also carry a salt, a passphrase wrap and a 32-byte box public key;
    // the global-key and seal fields stay optional.
    if (encrypted && (kdfSalt.empty() || passWrap.empty() || boxPublic.size() != 32))
        return -ErrRecord;
    return 0;
}

// Fixed order, with every field present even when empty (as "key="), so the text does not depend
// on what serialize left out. The kdf parameters share one line, e.g. "argon2id/3/65536/4".
std::string KistRecord::authenticatedText() const
{
    std::string s = "kistadm record\nid=" + id;
    s += "\nbox-public=" + toHex(boxPublic);
    s += "\nkdf=" + kdf + "/" + std::to_string(kdfIterations) + "/" + std::to_string(kdfMemory) + "/"
        + std::to_string(kdfLanes);
    s += "\nkdf-salt=" + toHex(kdfSalt);
    s += "\npass-wrap=" + toHex(passWrap);
    s += "\nkey-public=" + toHex(keyPub);
    s += "\nkey-ephemeral=" + toHex(keyEphemeral);
    s += "\nkey-wrap=" + toHex(keyWrap);
    s += "\nseal-counter=" + std::to_string(sealCounter);
    s += "\nseal-mac=" + toHex(sealMac);
    return s + "\n";
}

// Gathers ids from the names of both records and copies. The set merges them, so an id with both
// files is loaded once, in sorted id order. Only listDir and hard read errors are returned;
// damaged records are skipped.
int KistRecord::loadAll(const KistPaths &paths, std::vector<KistRecord> &out)
{
    out.clear();
    std::vector<std::string> names;
    int rc = KistFileIo::listDir(paths.recordDir(), names);
    if (rc != 0)
        return rc;
    std::set<std::string> ids;
    for (const std::string &n : names) {
        // Strips ".copy": "0123456789abcdef.copy" gives its 16-character id. A name that is only
        // ".copy" is kept whole and then fails validId.
        const std::string id = n.size() > strlen(kCopySuffix) && n.compare(n.size() - strlen(kCopySuffix), std::string::npos, kCopySuffix) == 0
            ? n.substr(0, n.size() - strlen(kCopySuffix))
            : n;
        if (validId(id))
            ids.insert(id); // others are temporary files of an interrupted write
    }
    for (const std::string &id : ids) {
        // The record is written before its copy, so it is the newer one;
        // the copy stands in when the record is damaged or gone.
        KistRecord r;
        bool found = false;
        // The record is tried first. The copy is read only when the record cannot be read, does
        // not parse, or names a different id.
        for (const std::string &file : { id, id + kCopySuffix }) {
            std::string text;
            rc = KistFileIo::readFile(paths.recordDir() + "/" + file, text, 64 * 1024);
            // Any read error other than -ErrRecord aborts the whole load; -ErrRecord and positive
            // returns fall through to the copy.
            if (rc < 0 && rc != -ErrRecord)
                return rc;
            if (rc == 0 && r.parse(text) == 0 && r.id == id) {
                found = true;
                break;
            }
            // Every failure of the record file is logged. For the copy, a readFile return of 1
            // goes unlogged.
            if (rc != 1 || file == id)
                log_error("box record %s/%s is damaged or missing%s", paths.recordDir().c_str(), file.c_str(),
                          file == id ? "; trying its copy" : "");
        }
        if (found)
            out.push_back(std::move(r));
    }
    return 0;
}

// Loads everything and scans in id order; if two records share a name, the one with the lowest id
// wins.
int KistRecord::findByName(const KistPaths &paths, const std::string &name, KistRecord &out)
{
    std::vector<KistRecord> all;
    const int rc = loadAll(paths, all);
    if (rc != 0)
        return rc;
    for (KistRecord &r : all) {
        if (r.name == name) {
            out = std::move(r);
            return 0;
        }
    }
    return -ErrNotFound;
}

// If the first write fails, the copy is left untouched with its older content, and loadAll falls
// back to it.
int KistRecord::save(const KistPaths &paths, bool durable) const
{
    const std::string text = serialize();
    // One directory sync makes both renames durable; the record is renamed
    // first, so it is never older than its copy.
    int rc = KistFileIo::writeAtomic(paths.recordDir(), id, text, 0600, durable, false);
    if (rc == 0)
        rc = KistFileIo::writeAtomic(paths.recordDir(), id + kCopySuffix, text, 0600, durable);
    return rc;
}

// Removes the record and then its copy, treating a missing file as removed. It stops at the first
// other unlink failure, which can leave the copy behind. The directory sync at the end makes the
// removal durable.
int KistRecord::remove(const KistPaths &paths) const
{
    for (const std::string &file : { id, id + kCopySuffix }) {
        const std::string p = paths.recordDir() + "/" + file;
        if (unlink(p.c_str()) != 0 && errno != ENOENT) {
            log_error("cannot remove the record %s: %s", p.c_str(), strerror(errno));
            return -error_from_errno(errno);
        }
    }
    return KistFileIo::syncDir(paths.recordDir());
}

// parse and loadAll accept only 16 lowercase hex characters as an id, so randomSuffix must produce
// that shape.
std::string KistRecord::newId()
{
    return KistFileIo::randomSuffix();
}

} // namespace kist
