// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolBackEnd.h"

#include "LibraryBackEnd.h"
#include "SecretBytes.h"
#include "ToolProcess.h"
#include "VaultryLogging.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <cstring>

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

// Runs the tool. Returns its exit status, or a negative errno value
// (already logged) when it could not be run to its end.
int runKistsm(const QStringList &args, QByteArray *out = nullptr)
{
    return ToolProcess::run_tool(kistsmProgram(), args, kistsmTimeoutMs(), out);
}

// One line of "--box-list" or "--box-info" output: name|path|encrypted|unlocked.
bool parseBoxLine(const QString &line, SBoxItem &item)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    if (fields.size() < 4) {
        qCWarning(lcEngine).noquote() << "kistsm printed a malformed box line, skipped:" << line;
        return false;
    }
    item.strName = fields.at(0);
    item.strPath = fields.at(1);
    item.nEncrypted = fields.at(2).toInt();
    item.nMounted = fields.at(3).toInt();
    return true;
}

} // namespace

int ToolBackEnd::run(const QStringList &args, QByteArray *out)
{
    const int status = runKistsm(args, out);
    const QString &what = args.first();
    if (status > 0) {
        qCDebug(lcEngine).noquote() << "kistsm" << what << "failed:" << LibraryBackEnd::errorText(status);
        return -status;
    }
    if (status < 0)
        qCWarning(lcEngine).noquote() << "kistsm" << what << "did not run to its end:" << strerror(-status);
    return status;
}

int ToolBackEnd::get_boxList(QList<SBoxItem> &list)
{
    QByteArray out;
    const int ret = run({QStringLiteral("--box-list")}, &out);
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

int ToolBackEnd::get_boxInfo(const QString &name, SBoxItem &item)
{
    QByteArray out;
    const int ret = run({QStringLiteral("--box-info"), name}, &out);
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

bool ToolBackEnd::verify_passphrase(const QString &name, const QString &passwd)
{
    // A tool that could not be run to its end has said nothing, so that is
    // "wrong".
    const int status = runKistsm({QStringLiteral("--verify-passphrase"), name,
                                  QStringLiteral("--new-password"), passwd});
    if (status < 0) {
        qCWarning(lcEngine).noquote() << "kistsm --verify-passphrase did not run to its end:" << strerror(-status);
        return false;
    }
    if (status == 0)
        qCDebug(lcEngine) << "passwd is error!";
    return status > 0;
}

int ToolBackEnd::create_globalKey(QString &key)
{
    QByteArray out;
    const int ret = run({QStringLiteral("--create-globalkey")}, &out);
    if (ret == 0)
        key = QString::fromLocal8Bit(out).trimmed();
    SecretBytes::wipe(out);
    return ret;
}

} // namespace Box
