// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's own copies of passphrases and keys are wiped once the library
// has them. The library calls are intercepted here to learn where those
// copies live, and the wiping function to learn what was wiped.
#include <QtTest>

#include "Engine.h"

#include <kistadm.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A memory span given by its start and its length in bytes.
struct Region
{
    const void *at;
    size_t size;
};

std::vector<Region> g_secrets; // what the engine handed to the library
// Every span passed to a wiping function, from any thread, in the order the calls were made.
std::vector<Region> g_wiped;

// Looks up the next definition of name after this program in symbol lookup order, which is the
// real library function these definitions hide.
template<typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The library's int length is stored as a size_t.
void remember(const void *at, int size)
{
    g_secrets.push_back({at, size_t(size)});
}

// True when a single wiped span covers the whole secret, that is from <= begin and begin + size <=
// from + w.size. For example, an 8-byte secret at 100 is covered by a 16-byte wipe at 96 (ending
// at 112), but not by one at 104.
bool wipedAfterwards(const Region &secret)
{
    const auto *begin = static_cast<const char *>(secret.at);
    for (const Region &w : g_wiped) {
        const auto *from = static_cast<const char *>(w.at);
        if (from <= begin && begin + secret.size <= from + w.size)
            return true;
    }
    return false;
}

// The library wipes its own buffers too, on worker threads.
std::mutex g_lock;

// The span is recorded under the lock and then zeroed through volatile writes, so the stores are
// kept and the memory is really wiped as the real function would wipe it.
void recordWipe(void *at, size_t size)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_wiped.push_back({at, size});
    }
    volatile auto *p = static_cast<volatile char *>(at);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace

extern "C" {

// Replaces explicit_bzero for the whole process, so every wipe by the engine or the library passes
// through recordWipe.
void explicit_bzero(void *at, size_t size)
{
    recordWipe(at, size);
}

// The checked variant is used by fortified builds. Its third argument is ignored here.
void __explicit_bzero_chk(void *at, size_t size, size_t)
{
    recordWipe(at, size);
}

// Each interceptor records the passphrase buffer before forwarding the call. The real function is
// looked up once, on the first call.
int box_crypto_create(const char *name, const char *passphrase, int len)
{
    remember(passphrase, len);
    static const auto real = next<int (*)(const char *, const char *, int)>("box_crypto_create");
    return real(name, passphrase, len);
}

int box_crypto_mount(const char *name, const char *passphrase, int len)
{
    remember(passphrase, len);
    static const auto real = next<int (*)(const char *, const char *, int)>("box_crypto_mount");
    return real(name, passphrase, len);
}

int box_crypto_change_passpharse(const char *name, const char *oldPass, int oldLen, const char *newPass, int newLen)
{
    // Both the old and the new passphrase buffers must be wiped.
    remember(oldPass, oldLen);
    remember(newPass, newLen);
    static const auto real =
        next<int (*)(const char *, const char *, int, const char *, int)>("box_crypto_change_passpharse");
    return real(name, oldPass, oldLen, newPass, newLen);
}

int box_create_global_key(char *key, int *len)
{
    // Records the caller's key buffer with the length *len holds on entry, before the real call
    // runs.
    remember(key, *len);
    static const auto real = next<int (*)(char *, int *)>("box_create_global_key");
    return real(key, len);
}

} // extern "C"

class TestEngineSecrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Both records start empty for each data row.
        g_secrets.clear();
        g_wiped.clear();
    }

    void secretsWipedAfterUse_data()
    {
        QTest::addColumn<int>("call");
        QTest::newRow("create an encrypted box") << 0;
        QTest::newRow("unlock") << 1;
        QTest::newRow("change the passphrase") << 2;
        QTest::newRow("make the global key") << 3;
    }
    void secretsWipedAfterUse()
    {
        QFETCH(int, call);
        Box::CEngine *engine = Box::CEngine::getInstance();
        QCOMPARE(engine->init_box(), 0);
        // Each row uses its own box name, secret0 to secret3.
        const QString box = QStringLiteral("secret%1").arg(call);
        const QString pass = QStringLiteral("Pass-word-1");
        // The unlock and change rows need an existing, locked box. It is made first, and then the
        // records are cleared so that only the call under test counts.
        if (call != 0 && call != 3) {
            QCOMPARE(engine->create_encryptBox(box, pass), 0);
            QCOMPARE(engine->umount_encryptedBox(box), 0);
            g_secrets.clear();
            g_wiped.clear();
        }
        switch (call) {
        case 0:
            QCOMPARE(engine->create_encryptBox(box, pass), 0);
            break;
        case 1:
            QCOMPARE(engine->mount_ecnryptedBox(box, pass), 0);
            break;
        case 2:
            QCOMPARE(engine->change_boxPasswd(box, pass, QStringLiteral("Other-pass-2")), 0);
            break;
        case 3: {
            QString key;
            QCOMPARE(engine->create_GlobalKey(key), 0);
            QVERIFY(!key.isEmpty());
            break;
        }
        }
        // The list must not be empty, which proves the interception worked and keeps the loop
        // below from passing with nothing to check.
        QVERIFY(!g_secrets.empty());
        for (const Region &secret : g_secrets)
            QVERIFY2(wipedAfterwards(secret), "a copy handed to the library was left in memory");
    }
};

QTEST_GUILESS_MAIN(TestEngineSecrets)
#include "tst_engine_secrets.moc"
