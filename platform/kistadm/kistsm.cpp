// SPDX-License-Identifier: GPL-3.0-or-later
// kistsm: the command-line face of libkistadm. All work is done by the
// library; this only parses the command line and prints results.
#include "kistadm.h"
#include "kistsalvage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// run accepts an option only if it is in the chosen command's required or optional set, and it
// fails the command when a required option is absent.
struct Command {
    const char *option;
    std::set<std::string> required;
    std::set<std::string> optional;
};

// Each command and the options that may come with it. "--password" of
// --change-password and "--key" are alternatives, checked below.
const Command kCommands[] = {
    { "--box-list", {}, {} },
    { "--box-info", {}, {} },
    { "--create-box", {}, { "--password" } },
    { "--delete-box", {}, { "--password" } },
    { "--rename-box", { "--new-name" }, { "--password" } },
    { "--change-password", { "--new-password" }, { "--password", "--key" } },
    { "--mount-box", { "--new-password" }, {} },
    { "--umount-box", {}, {} },
    { "--verify-passphrase", { "--new-password" }, {} },
    { "--create-globalkey", {}, {} },
    { "--salvage-box", { "--password", "--to" }, {} },
};

// These options take the next argument as their value even if it starts with "--". A box name
// after a command is refused if it starts with "--".
const std::set<std::string> kValueOptions = { "--password", "--new-name", "--new-password", "--key", "--to" };

const char kUsage[] =
    "usage: kistsm --box-list\n"
    "       kistsm --box-info NAME\n"
    "       kistsm --create-box NAME [--password PASSPHRASE]\n"
    "       kistsm --delete-box NAME [--password PASSPHRASE]\n"
    "       kistsm --rename-box NAME --new-name NEWNAME [--password PASSPHRASE]\n"
    "       kistsm --change-password NAME (--password OLD | --key KEY) --new-password NEW\n"
    "       kistsm --mount-box NAME --new-password PASSPHRASE\n"
    "       kistsm --umount-box NAME\n"
    "       kistsm --verify-passphrase NAME --new-password PASSPHRASE\n"
    "       kistsm --create-globalkey\n"
    "       kistsm --salvage-box NAME --password PASSPHRASE --to FOLDER\n"
    "       kistsm --help\n";

int usage(const char *why)
{
    fprintf(stderr, "kistsm: %s\n%s", why, kUsage);
    return 1;
}

// Characters are counted by skipping continuation bytes of the form 10xxxxxx, matching the length
// in characters that the library expects. "né" is 3 bytes and counts as 2.
int charCount(const std::string &s)
{
    int n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

int run(std::vector<std::string> &args);

// The library's text for the code is printed, and its magnitude becomes the exit status:
// BOX_ERR_WRONG_PASSPHRASE (-7) exits with 7.
int status(int rc)
{
    if (rc == 0)
        return 0;
    fprintf(stderr, "kistsm: %s\n", box_err(rc));
    return rc < 0 ? -rc : rc;
}

// The output line is name|path|encrypted|unlocked, with each flag printed as 0 or 1.
void printInfo(const box_info &info)
{
    printf("%s|%s|%d|%d\n", info.name, info.path, (info.flags[0] & BOX_FLAG_ENCRYPTED) ? 1 : 0,
           (info.flags[0] & BOX_FLAG_UNLOCKED) ? 1 : 0);
}

// With a passphrase given, an encrypted box is only changed by whoever
// knows it.
int checkPassphrase(const std::string &name, const std::map<std::string, std::string> &opts)
{
    // A failed lookup, such as BOX_ERR_NOT_FOUND, is returned before the operation runs. A plain
    // box ignores a given passphrase.
    auto it = opts.find("--password");
    if (it == opts.end())
        return 0;
    box_info info;
    const int rc = box_get_info(name.c_str(), &info);
    if (rc != 0)
        return rc;
    if (!(info.flags[0] & BOX_FLAG_ENCRYPTED))
        return 0;
    // Verification also returns false on errors, so any failure here is reported as a wrong
    // passphrase.
    if (!box_crypto_verify_passphrase(name.c_str(), it->second.c_str(), charCount(it->second))) {
        return BOX_ERR_WRONG_PASSPHRASE;
    }
    return 0;
}

// Passphrases and keys come on the command line (callers rely on these
// options); they are blanked in place at once, so that ps and
// /proc/PID/cmdline show them only for the first instant.
void hideSecretArguments(int argc, char **argv)
{
    // The test i + 1 < argc ensures a value follows the option. The ++i then steps over the
    // blanked value so it is not read as an option. Only the bytes are zeroed; main has already
    // copied argv into args, which is why the copy must come first.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!strcmp(argv[i], "--password") || !strcmp(argv[i], "--new-password") || !strcmp(argv[i], "--key")) {
            ++i;
            memset(argv[i], 0, strlen(argv[i]));
        }
    }
}

// Zeroing through a volatile pointer keeps the stores from being dropped as dead before the clear.
void wipe(std::string &s)
{
    volatile char *p = &s[0];
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

} // namespace

int main(int argc, char **argv)
{
    // A core dump would hold the secrets below.
    struct rlimit noCore = { 0, 0 };
    // The soft and hard limits both go to 0 for the rest of the run, and nothing restores them
    // before exit.
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    hideSecretArguments(argc, argv);
    // Wiper is declared after args, so it is destroyed first and zeroes every argument copy once
    // run returns.
    struct Wiper {
        std::vector<std::string> &a;
        ~Wiper()
        {
            for (std::string &s : a)
                wipe(s);
        }
    } wiper{ args };
    return run(args);
}

namespace {

int run(std::vector<std::string> &args)
{
    // --help anywhere wins over every other argument, even an invalid one.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        fputs(kUsage, stdout);
        return 0;
    }
    // This is checked before parsing, so a parse error can still follow the exit convention of
    // --verify-passphrase below.
    bool verifying = false;
    for (const std::string &a : args)
        verifying = verifying || a == "--verify-passphrase";

    const Command *cmd = nullptr;
    std::string name;
    std::map<std::string, std::string> opts;
    std::string error;
    // A command word takes the next argument as the box name, except for --box-list and
    // --create-globalkey. A value option takes the next argument as its value. Anything else is an
    // error, and the loop stops at the first one.
    for (size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string &a = args[i];
        const Command *found = nullptr;
        for (const Command &c : kCommands) {
            if (a == c.option)
                found = &c;
        }
        if (found) {
            if (cmd) {
                error = "only one command may be given";
            } else if (strcmp(found->option, "--box-list") && strcmp(found->option, "--create-globalkey")) {
                if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
                    error = a + " needs a box name";
                else
                    name = args[++i];
            }
            cmd = found;
        } else if (kValueOptions.count(a)) {
            if (opts.count(a))
                error = a + " is given twice";
            else if (i + 1 >= args.size())
                error = a + " needs a value";
            else
                opts[a] = args[++i];
        } else {
            error = "unknown option or stray argument: " + a;
        }
    }
    if (error.empty() && !cmd)
        error = "no command given";
    if (error.empty()) {
        // Later failing checks overwrite error, so only the last problem found is reported.
        for (const std::string &r : cmd->required) {
            if (!opts.count(r))
                error = std::string(cmd->option) + " needs " + r;
        }
        for (const auto &o : opts) {
            if (!cmd->required.count(o.first) && !cmd->optional.count(o.first))
                error = o.first + " does not go with " + cmd->option;
        }
        // Exactly one of the two must be present: both absent (0 == 0) or both present (1 == 1)
        // fails.
        if (!strcmp(cmd->option, "--change-password") && opts.count("--password") == opts.count("--key"))
            error = "--change-password needs either --password or --key";
    }
    if (!error.empty()) {
        usage(error.c_str());
        // A non-zero status of --verify-passphrase would read as "correct".
        return verifying ? 0 : 1;
    }

    const std::string c = cmd->option;
    // opts.at cannot throw below: each call names an option that is required by its command or
    // whose presence is checked first.
    auto secret = [&](const char *opt) { return opts.at(opt); };
    if (c == "--box-list") {
        box_info_list *head = nullptr;
        const int rc = box_get_list(BOX_LIST_ALL, &head);
        // Only a negative result stops here; otherwise the list is printed and then freed.
        if (rc < 0)
            return status(rc);
        for (box_info_list *n = head; n; n = n->next)
            printInfo(n->info);
        box_info_list_destroy(head);
        return 0;
    }
    if (c == "--box-info") {
        box_info info;
        const int rc = box_get_info(name.c_str(), &info);
        if (rc == 0)
            printInfo(info);
        return status(rc);
    }
    if (c == "--create-box") {
        if (!opts.count("--password"))
            return status(box_create(name.c_str()));
        const std::string p = secret("--password");
        return status(box_crypto_create(name.c_str(), p.c_str(), charCount(p)));
    }
    if (c == "--delete-box") {
        int rc = checkPassphrase(name, opts);
        return status(rc ? rc : box_delete(name.c_str()));
    }
    if (c == "--rename-box") {
        int rc = checkPassphrase(name, opts);
        return status(rc ? rc : box_change_name(name.c_str(), secret("--new-name").c_str()));
    }
    if (c == "--change-password") {
        const std::string n = secret("--new-password");
        if (opts.count("--key")) {
            const std::string k = secret("--key");
            return status(box_crypto_change_passpharse_by_global_key(name.c_str(), k.c_str(), charCount(k),
                                                                     n.c_str(), charCount(n)));
        }
        const std::string o = secret("--password");
        return status(box_crypto_change_passpharse(name.c_str(), o.c_str(), charCount(o), n.c_str(), charCount(n)));
    }
    if (c == "--mount-box") {
        const std::string p = secret("--new-password");
        return status(box_crypto_mount(name.c_str(), p.c_str(), charCount(p)));
    }
    if (c == "--umount-box")
        return status(box_crypto_umount(name.c_str()));
    // Nothing is printed. Exit status 1 means the passphrase is correct, and 0 means anything
    // else, including errors.
    if (c == "--verify-passphrase") {
        const std::string p = secret("--new-password");
        return box_crypto_verify_passphrase(name.c_str(), p.c_str(), charCount(p)) ? 1 : 0;
    }
    // The salvage folder must be absolute, so a relative --to is joined to the current directory:
    // "out" run from /home/u becomes /home/u/out.
    if (c == "--salvage-box") {
        std::string folder = opts.at("--to");
        if (folder[0] != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd))
                return status(BOX_ERR_IO);
            folder = std::string(cwd) + "/" + folder;
        }
        const std::string p = secret("--password");
        // One line per entry that could not be restored.
        return status(kist_salvage_box(
            name.c_str(), p.c_str(), charCount(p), folder.c_str(),
            [](const char *what, void *) { printf("%s\n", what); }, nullptr));
    }
    // --create-globalkey
    char key[128];
    // len starts as the buffer size, 128, which meets the library's 64-byte minimum. On success it
    // holds the key length.
    int len = sizeof key;
    const int rc = box_create_global_key(key, &len);
    if (rc == 0)
        printf("%s\n", key);
    return status(rc);
}

} // namespace
