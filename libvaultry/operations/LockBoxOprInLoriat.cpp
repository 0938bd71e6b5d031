// SPDX-License-Identifier: GPL-3.0-or-later
#include "LockBoxOprInLoriat.h"

#include "BoxLoriatList.h"
#include "BoxProxyOpreation.h"
#include "BusyCursor.h"
#include "DialogPresenter.h"
#include "Engine.h"
#include "FileStatusAction.h"
#include "ToolProcess.h"
#include "UmountBoxDialog.h"
#include "VaultryLogging.h"
#include "XWindowCloser.h"

#include <QDebug>
#include <QFile>

#include <memory>

namespace Box {

namespace {

const int kWindowToolTimeoutMs = 30000;

QString windowTool()
{
    // Tests point it elsewhere.
    const QByteArray over = qgetenv("SAFEDESK_XDOTOOL");
    return over.isEmpty() ? QStringLiteral("/usr/bin/xdotool") : QFile::decodeName(over);
}

// The tool matches titles against an extended regular expression; a box
// name is plain text, whatever signs it holds.
QString exactTitlePattern(const QString &name)
{
    static const QString special = QStringLiteral("\\.[]{}()*+?^$|");
    QString pattern = QStringLiteral("^");
    for (const QChar c : name) {
        if (special.contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

} // namespace

CLockBoxOprInLoriat::CLockBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CLockBoxOprInLoriat::~CLockBoxOprInLoriat() = default;

int CLockBoxOprInLoriat::exec_operation()
{
    qCDebug(lcOperations) << "CLockBoxOprInLoriat::exec_operation";
    const bool kistsm = get_kistSMFlag();
    CEngine *engine = CEngine::getInstance();
    if (!engine)
        return eFailed;
    SBoxItem box;
    const int ret = engine->get_boxInfoByName(m_boxName, box);
    if (ret != 0) {
        // Without its record there is no directory to ask about.
        qCWarning(lcOperations).noquote() << "cannot lock box" << m_boxName << "- reading it failed:" << ret;
        return eFailed;
    }
    CBoxFileList files;
    if (get_fileOpenList(BoxLoriatList::resolvedPath(box.strPath), files) == -1) {
        qCWarning(lcOperations).noquote() << "not locking box" << m_boxName << "- wardend cannot tell which files are in use";
        return eFailed;
    }

    // Before the user is asked: windows showing the box close even when the
    // user then cancels.
    get_boxwindow_id();
    close_boxwindow();

    if (files.isEmpty()) {
        UmountBoxDialog warning(m_parent, QString(), UmountBoxDialog::eWarningMode);
        switch (warning.get_Lock()) {
        case UmountBoxDialog::eLockEnforce:
            break;
        case UmountBoxDialog::eLockCancel:
            // Declining the warning reports "done": owners reload and show
            // the box as it is.
            return eDone;
        default:
            return eFailed;
        }
    } else {
        auto dialog = std::make_unique<UmountBoxDialog>(nullptr, m_boxName, UmountBoxDialog::eFileListMode);
        const int code = DialogPresenter::present_dialog(dialog.get(), m_parent);
        if (code == UmountBoxDialog::eCancelled || code == 0)
            return eCancelled;
    }
    return lock_box(kistsm);
}

int CLockBoxOprInLoriat::lock_box(bool kistsm)
{
    BusyCursor busy;
    CEngine *engine = CEngine::getInstance();
    const int ret = kistsm ? engine->umount_encryptedBoxByKistSM(m_boxName) : engine->umount_encryptedBox(m_boxName);
    if (ret == -1)
        return eFailed;
    // Every window reloads, so each shows what really happened.
    const int notified = BoxProxyOpreation::notify_boxGui();
    if (ret != 0) {
        // Owners read every result but -1 and -2 as a locked box.
        qCWarning(lcOperations).noquote() << "locking box" << m_boxName << "failed:" << ret;
        return eFailed;
    }
    return notified;
}

void CLockBoxOprInLoriat::get_boxwindow_id()
{
    m_windowIds.clear();
    QByteArray out;
    const int status = ToolProcess::run_tool(
        windowTool(), {QStringLiteral("search"), QStringLiteral("--name"), exactTitlePattern(m_boxName)},
        kWindowToolTimeoutMs, &out);
    if (status < 0) {
        qCWarning(lcOperations).noquote() << "windows showing box" << m_boxName << "stay open: the window tool did not run";
        return;
    }
    // It exits 1 when no window matches.
    for (const QByteArray &line : out.split('\n')) {
        bool isNumber = false;
        line.trimmed().toULong(&isNumber);
        if (isNumber)
            m_windowIds << QString::fromLatin1(line.trimmed());
    }
    boxwindow_filter();
}

void CLockBoxOprInLoriat::boxwindow_filter()
{
    QStringList kept;
    for (const QString &id : qAsConst(m_windowIds)) {
        QByteArray title;
        const int status = ToolProcess::run_tool(windowTool(), {QStringLiteral("getwindowname"), id},
                                                 kWindowToolTimeoutMs, &title);
        if (status < 0) {
            qCWarning(lcOperations).noquote() << "stopped looking at windows of box" << m_boxName
                                 << ": the window tool did not run";
            break;
        }
        // A window closed in the meantime has no title to give.
        if (status != 0)
            continue;
        if (title.endsWith('\n'))
            title.chop(1);
        if (QString::fromUtf8(title) == m_boxName)
            kept << id;
    }
    m_windowIds = kept;
}

void CLockBoxOprInLoriat::close_boxwindow()
{
    for (const QString &id : qAsConst(m_windowIds)) {
        if (XWindowCloser::request_close(id.toULong()))
            qCDebug(lcOperations).noquote() << "asked window" << id << "showing box" << m_boxName << "to close";
    }
}

} // namespace Box
