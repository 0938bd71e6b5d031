// SPDX-License-Identifier: GPL-3.0-or-later
#include "Engine.h"

#include "ToolProcess.h"

#include <kistadm.h>

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Box {

namespace {

constexpr int KistsmTimeoutMs = 30000;

// The tool's deadline. Read at each call: a test of a hanging tool shortens
// it for that call only instead of waiting out the full deadline. It can
// only be shortened.
int kistsmTimeoutMs()
{
    bool ok = false;
    const int over = qEnvironmentVariableIntValue("SAFEDESK_KISTSM_TIMEOUT_MS", &ok);
    return ok && over > 0 && over < KistsmTimeoutMs ? over : KistsmTimeoutMs;
}

QString kistsmProgram()
{
    // Read once per process: tests point it at a scripted fake tool.
    static const QString program = [] {
        const QByteArray over = qgetenv("SAFEDESK_KISTSM");
        return over.isEmpty() ? QStringLiteral("/usr/bin/kistsm") : QFile::decodeName(over);
    }();
    return program;
}

// Text of a fixed-size, normally NUL-terminated field of a library record;
// a field without its NUL ends at the field's end rather than beyond it.
template<size_t N>
QString fieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(qstrnlen(field, N)));
}

// The 8-bit copy of a passphrase or key that the library is given, wiped
// as soon as the call is over so that no stray copy stays in freed memory.
class SecretBytes
{
public:
    explicit SecretBytes(const QString &secret)
        : m_bytes(secret.toLocal8Bit())
    {
    }
    ~SecretBytes() { wipe(m_bytes); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *data() const { return m_bytes.constData(); }

    static void wipe(QByteArray &bytes)
    {
        // Never shared: a fresh conversion, or output read by the engine.
        if (!bytes.isEmpty())
            ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    }

private:
    QByteArray m_bytes;
};

void logLibraryFailure(const char *call, int ret)
{
    const char *text = box_err(-ret);
    qDebug().noquote() << call << "failed:" << (text ? text : "unknown error");
}

void fillFromRecord(SBoxItem &item, const box_info &info)
{
    item.strPath = fieldText(info.path);
    item.strExtra = fieldText(info.owner);
    item.nEncrypted = (info.flags[0] & BOX_FLAG_ENCRYPTED) ? 1 : 0;
    item.nMounted = (info.flags[0] & BOX_FLAG_UNLOCKED) ? 1 : 0;
}

// Runs the kistsm tool. Returns its exit status, or a negative errno value
// (already logged) when it could not be run to its end.
int runKistsm(const QStringList &args, QByteArray *out = nullptr)
{
    return ToolProcess::run_tool(kistsmProgram(), args, kistsmTimeoutMs(), out);
}

// The result a kistsm method reports for a run of the tool.
int kistsmResult(const char *what, int status)
{
    if (status > 0) {
        const char *text = box_err(status);
        qDebug().noquote() << "kistsm" << what << "failed:" << (text ? text : "unknown error");
        return -status;
    }
    if (status < 0)
        qWarning().noquote() << "kistsm" << what << "did not run to its end:" << strerror(-status);
    return status;
}

// One line of "--box-list" or "--box-info" output: name|path|encrypted|unlocked.
bool parseBoxLine(const QString &line, SBoxItem &item)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    if (fields.size() < 4) {
        qWarning().noquote() << "kistsm printed a malformed box line, skipped:" << line;
        return false;
    }
    item.strName = fields.at(0);
    item.strPath = fields.at(1);
    item.nEncrypted = fields.at(2).toInt();
    item.nMounted = fields.at(3).toInt();
    return true;
}

// The login name of the effective user, as "whoami" prints it, but without
// starting a program: this runs on the GUI thread, inside dialogs.
QString passwordDatabaseName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buf(size_t(size), '\0');
    struct passwd pwd;
    struct passwd *result = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::geteuid(), &pwd, buf.data(), buf.size(), &result)) == ERANGE
           && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (rc != 0 || !result) {
        qWarning().noquote() << "no password database entry for uid" << ::geteuid() << ":"
                             << (rc ? strerror(rc) : "not found");
        return QString();
    }
    return QString::fromLocal8Bit(pwd.pw_name);
}

} // namespace

CEngine::CEngine()
    : m_bInit(false)
{
    std::fputs("box_init() was canceled on 29th, Oct\n", stdout);
}

CEngine *CEngine::getInstance()
{
    static CEngine *_instance = new CEngine;
    return _instance;
}

int CEngine::init_box()
{
    const int ret = box_init();
    m_bInit = (ret == 0);
    if (ret != 0)
        logLibraryFailure("box_init", ret);
    return ret;
}

bool CEngine::get_enable()
{
    return box_enabled() != 0 && m_bInit;
}

int CEngine::get_boxList(QList<SBoxItem> &list)
{
    box_info_list *head = nullptr;
    const int ret = box_get_list(BOX_LIST_ALL, &head);
    if (ret < 0) {
        logLibraryFailure("box_get_list", ret);
        return -1;
    }
    for (const box_info_list *node = head; node; node = node->next) {
        SBoxItem item;
        item.strName = fieldText(node->info.name);
        fillFromRecord(item, node->info);
        list.append(item);
    }
    if (head)
        box_info_list_destroy(head);
    return 0;
}

int CEngine::get_boxInfoByName(const QString &name, SBoxItem &item)
{
    box_info info;
    std::memset(&info, 0, sizeof info);
    const int ret = box_get_info(name.toUtf8().constData(), &info);
    if (ret != 0) {
        logLibraryFailure("box_get_info", ret);
        return ret;
    }
    // The name asked for, not the record's spelling of it.
    item.strName = name;
    fillFromRecord(item, info);
    return 0;
}

bool CEngine::is_boxExist(const QString &name)
{
    box_info info;
    std::memset(&info, 0, sizeof info);
    return box_get_info(name.toUtf8().constData(), &info) == 0;
}

int CEngine::create_normalBox(const QString &name)
{
    const int ret = box_create(name.toUtf8().constData());
    if (ret != 0)
        logLibraryFailure("box_create", ret);
    return ret;
}

int CEngine::create_encryptBox(const QString &name, const QString &passwd)
{
    const int ret = box_crypto_create(name.toUtf8().constData(),
                                      SecretBytes(passwd).data(), passwd.length());
    if (ret != 0)
        logLibraryFailure("box_crypto_create", ret);
    return ret;
}

int CEngine::delete_box(const QString &name)
{
    const int ret = box_delete(name.toUtf8().constData());
    if (ret != 0)
        logLibraryFailure("box_delete", ret);
    return ret;
}

int CEngine::change_boxName(const QString &oldName, const QString &newName)
{
    const int ret = box_change_name(oldName.toUtf8().constData(), newName.toUtf8().constData());
    if (ret != 0)
        logLibraryFailure("box_change_name", ret);
    return ret;
}

int CEngine::change_boxPasswd(const QString &name, const QString &oldPasswd, const QString &newPasswd)
{
    const int ret = box_crypto_change_passpharse(name.toUtf8().constData(),
                                                 SecretBytes(oldPasswd).data(), oldPasswd.length(),
                                                 SecretBytes(newPasswd).data(), newPasswd.length());
    if (ret != 0) {
        logLibraryFailure("box_crypto_change_passpharse", ret);
        qDebug() << "change_boxPasswd ret =" << ret;
    }
    return ret;
}

int CEngine::change_boxPasswdByGlobalKey(const QString &name, const QString &key, const QString &newPasswd)
{
    const int ret = box_crypto_change_passpharse_by_global_key(
        name.toUtf8().constData(),
        SecretBytes(key).data(), key.length(),
        SecretBytes(newPasswd).data(), newPasswd.length());
    if (ret != 0)
        logLibraryFailure("box_crypto_change_passpharse_by_global_key", ret);
    return ret;
}

bool CEngine::verify_boxPassphrase(const QString &name, const QString &passwd)
{
    const bool ok = box_crypto_verify_passphrase(name.toUtf8().constData(),
                                                 SecretBytes(passwd).data(), passwd.length());
    if (!ok)
        qDebug() << "passwd is error!";
    return ok;
}

int CEngine::mount_ecnryptedBox(const QString &name, QString passwd)
{
    const int ret = box_crypto_mount(name.toUtf8().constData(),
                                     SecretBytes(passwd).data(), passwd.length());
    if (ret != 0)
        logLibraryFailure("box_crypto_mount", ret);
    return ret;
}

int CEngine::umount_encryptedBox(const QString &name)
{
    const int ret = box_crypto_umount(name.toUtf8().constData());
    if (ret != 0)
        logLibraryFailure("box_crypto_umount", ret);
    return ret;
}

bool CEngine::box_GlobalKeyExist()
{
    return box_global_key_is_exist();
}

bool CEngine::verify_GlobalKey(const QString &key)
{
    if (!box_resetkey_status()) {
        qDebug() << "resetting by global key is not available";
        return false;
    }
    return box_verify_global_key(SecretBytes(key).data(), key.length());
}

int CEngine::create_GlobalKey(QString &key)
{
    char buf[128];
    std::memset(buf, 0, sizeof buf);
    int len = int(sizeof buf);
    const int ret = box_create_global_key(buf, &len);
    if (ret != 0) {
        ::explicit_bzero(buf, sizeof buf);
        logLibraryFailure("box_create_global_key", ret);
        return -1;
    }
    key = QString::fromLatin1(buf, int(qstrnlen(buf, sizeof buf)));
    ::explicit_bzero(buf, sizeof buf);
    return 0;
}

QString CEngine::get_currentUserName()
{
    QString name;
    // Any entry that starts with USERNAME counts, the last one winning; the
    // manager's box list reads the name the same way, and the two must agree.
    const QStringList env = QProcess::systemEnvironment();
    for (const QString &entry : env) {
        if (!entry.startsWith(QLatin1String("USERNAME")))
            continue;
        const QStringList parts = entry.split(QLatin1Char('='));
        if (parts.size() >= 2)
            name = parts.at(1);
    }
    if (name.isEmpty())
        name = passwordDatabaseName();
    if (name.isEmpty())
        name = QStringLiteral("User");
    return name;
}

int CEngine::get_boxListByKistSM(QList<SBoxItem> &list)
{
    QByteArray out;
    const int ret = kistsmResult("--box-list", runKistsm({QStringLiteral("--box-list")}, &out));
    if (ret != 0)
        return ret;
    const QString text = QString::fromUtf8(out).trimmed();
    if (text.isEmpty())
        return 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        SBoxItem item;
        if (parseBoxLine(line, item))
            list.append(item);
    }
    return 0;
}

int CEngine::get_boxInfoByNameByKistSM(const QString &name, SBoxItem &item)
{
    QByteArray out;
    const int ret = kistsmResult("--box-info", runKistsm({QStringLiteral("--box-info"), name}, &out));
    if (ret != 0)
        return ret;
    const QString text = QString::fromUtf8(out).trimmed();
    if (text.isEmpty())
        return 0;
    SBoxItem parsed = item;
    if (parseBoxLine(text, parsed))
        item = parsed;
    return 0;
}

int CEngine::create_normalBoxByKistSM(const QString &name)
{
    return kistsmResult("--create-box", runKistsm({QStringLiteral("--create-box"), name}));
}

int CEngine::create_encryptBoxByKistSM(const QString &name, const QString &passwd)
{
    return kistsmResult("--create-box", runKistsm({QStringLiteral("--create-box"), name,
                                                    QStringLiteral("--password"), passwd}));
}

int CEngine::delete_boxByKistSM(const QString &name)
{
    return kistsmResult("--delete-box", runKistsm({QStringLiteral("--delete-box"), name}));
}

int CEngine::delete_boxByKistSM(const QString &name, const QString &passwd)
{
    return kistsmResult("--delete-box", runKistsm({QStringLiteral("--delete-box"), name,
                                                    QStringLiteral("--password"), passwd}));
}

int CEngine::change_boxNameByKistSM(const QString &oldName, const QString &newName)
{
    return kistsmResult("--rename-box", runKistsm({QStringLiteral("--rename-box"), oldName,
                                                    QStringLiteral("--new-name"), newName}));
}

int CEngine::change_boxNameByKistSM(const QString &oldName, const QString &newName, const QString &passwd)
{
    return kistsmResult("--rename-box", runKistsm({QStringLiteral("--rename-box"), oldName,
                                                    QStringLiteral("--new-name"), newName,
                                                    QStringLiteral("--password"), passwd}));
}

int CEngine::change_boxPasswdByKistSM(const QString &name, const QString &oldPasswd, const QString &newPasswd)
{
    return kistsmResult("--change-password",
                        runKistsm({QStringLiteral("--change-password"), name,
                                   QStringLiteral("--password"), oldPasswd,
                                   QStringLiteral("--new-password"), newPasswd}));
}

int CEngine::change_boxPasswdUseKistSMByGlobalKey(const QString &name, const QString &key, const QString &newPasswd)
{
    return kistsmResult("--change-password",
                        runKistsm({QStringLiteral("--change-password"), name,
                                   QStringLiteral("--key"), key,
                                   QStringLiteral("--new-password"), newPasswd}));
}

int CEngine::mount_ecnryptedBoxByKistSM(const QString &name, QString passwd)
{
    // The tool takes the passphrase of a mount after --new-password.
    return kistsmResult("--mount-box", runKistsm({QStringLiteral("--mount-box"), name,
                                                   QStringLiteral("--new-password"), passwd}));
}

int CEngine::umount_encryptedBoxByKistSM(const QString &name)
{
    return kistsmResult("--umount-box", runKistsm({QStringLiteral("--umount-box"), name}));
}

bool CEngine::verify_boxPassphraseByKistSM(const QString &name, const QString &passwd)
{
    // Inverted: the tool exits non-zero when the passphrase is right. A tool
    // that could not be run to its end has said nothing, so that is "wrong".
    const int status = runKistsm({QStringLiteral("--verify-passphrase"), name,
                                  QStringLiteral("--new-password"), passwd});
    if (status < 0) {
        qWarning().noquote() << "kistsm --verify-passphrase did not run to its end:" << strerror(-status);
        return false;
    }
    if (status == 0)
        qDebug() << "passwd is error!";
    return status > 0;
}

int CEngine::create_GlobalKeyByKistSM(QString &key)
{
    QByteArray out;
    const int ret = kistsmResult("--create-globalkey",
                                 runKistsm({QStringLiteral("--create-globalkey")}, &out));
    if (ret == 0)
        key = QString::fromLocal8Bit(out).trimmed();
    SecretBytes::wipe(out);
    return ret;
}

namespace {
// The file manager and safedesk expect the engine (and its start-up line)
// as soon as libvaultry is loaded.
[[maybe_unused]] CEngine *const s_engine = CEngine::getInstance();
} // namespace

} // namespace Box
