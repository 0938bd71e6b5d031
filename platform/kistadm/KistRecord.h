// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kist {

class KistPaths;

// What the stand-in keeps about one box. It lives in the data directory under
// the box's random id, so renaming a box never moves its sealed data. The
// state doubles as a journal: every multi-step change first records where it
// is going, so that the next call can finish or undo it after a crash.
struct KistRecord
{
    enum class State {
        Ready,         // plain box
        Creating,      // record written, directory may still be missing
        Deleting,      // removal under way; finish it
        Locked,        // content only in the sealed archive
        Unlocking,     // restoring into a staging directory; undo it
        UnlockCommit,  // staging complete and durable; move it in
        Unlocked,      // plaintext in the box directory is the truth
        LockCommit,    // sealed copy durable; remove the plaintext
        Locking,       // folder set aside under workDir and being sealed; undo it
    };

    // Records written before the version line existed are format 1: they
    // stage an unlock inside the box folder and lock it in place.
    static constexpr int kFormat = 2;

    std::string id;
    std::string name;
    bool encrypted = false;
    State state = State::Ready;
    std::string renameFrom;   // set while a rename is under way
    int format = kFormat;
    // Name, beside the box folders, of the folder an unlock restores into
    // or a lock has set the box aside to; random, so that nothing inside a
    // box can be in its way.
    std::string workDir;

    // Encrypted boxes: the data key is the private half of the box's own
    // key pair, so locking needs only the public half kept here.
    std::string boxPublic;
    // The data key wrapped under the passphrase...
    std::string kdf = "pbkdf2-sm3";
    unsigned kdfIterations = 0;
    unsigned kdfMemory = 0;   // KiB
    unsigned kdfLanes = 0;
    std::string kdfSalt;      // raw bytes
    std::string passWrap;     // nonce | ciphertext | tag
    // ...and sealed to the public half of the global key pair.
    std::string keyPub;       // the public key it was sealed to
    std::string keyEphemeral; // ephemeral public key of the sealing
    std::string keyWrap;      // nonce | ciphertext | tag

    // Authentication, with keys derived from the data key: `mac` covers the
    // key material and the seal fields below, so neither a lock nor an
    // unlock can be redirected by editing the record. Empty for records
    // of boxes not unlocked since before it existed.
    unsigned long long sealCounter = 0; // locks so far
    std::string sealMac;      // binds the sealed archive's header to id and counter
    std::string mac;

    // What `mac` covers; name, state and journal fields stay outside so
    // that renames and repairs need no key.
    std::string authenticatedText() const;

    bool unlockedForCaller() const
    {
        return encrypted && (state == State::Unlocked || state == State::UnlockCommit);
    }

    std::string serialize() const;
    // 0 or -ErrRecord.
    int parse(const std::string &text);

    // Loads every record; damaged ones are logged and skipped.
    static int loadAll(const KistPaths &paths, std::vector<KistRecord> &out);
    // Loads the record of `name`; -ErrNotFound when there is none.
    static int findByName(const KistPaths &paths, const std::string &name, KistRecord &out);
    // Writes the record and then its copy: the key wraps live in both, so
    // one damaged file never loses a box.
    int save(const KistPaths &paths, bool durable = true) const;
    int remove(const KistPaths &paths) const;
    static std::string newId();
    static constexpr const char *kCopySuffix = ".copy";

    static const char *stateName(State s);
};

} // namespace kist
