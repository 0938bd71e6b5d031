// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxAction.h"

#include "Engine.h"
#include "Operation.h"
#include "OperationFactory.h"
#include "VaultryLogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// One row per action. parse_kind looks a row up by word, and run looks it up by kind to find the
// factory operation that carries the action out.
struct SKindInfo
{
    const char *word;
    BoxAction::EKind kind;
    Box::COperationFactory::EOperation operation;
};

// The file manager's operations: unlocking through kind 1 mounts the box,
// renaming through kind 5 takes the new name from the owner.
const SKindInfo kKinds[] = {
    {"unlock", BoxAction::eUnlock, Box::COperationFactory::eReleaseCryptBox},
    {"lock", BoxAction::eLock, Box::COperationFactory::eLockBox},
    {"rename", BoxAction::eRename, Box::COperationFactory::eRenameBox},
    {"password", BoxAction::ePassword, Box::COperationFactory::eSettingBox},
    {"delete", BoxAction::eDelete, Box::COperationFactory::eDeleteBox},
    {"create", BoxAction::eCreate, Box::COperationFactory::eCreateBox},
};

// Resolves links and "..". It gives an empty string for a path that does not exist, which the
// callers below must allow for.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The box as it is now; false once it is gone.
bool readBox(const QString &name, Box::SBoxItem &box)
{
    // Any nonzero result from the engine counts as no such box.
    return Box::CEngine::getInstance()->get_boxInfoByName(name, box) == 0;
}

} // namespace

// An exact, case-sensitive match. On false, `kind` is left untouched.
bool BoxAction::parse_kind(const QString &word, EKind &kind)
{
    for (const SKindInfo &info : kKinds) {
        if (word == QLatin1String(info.word)) {
            kind = info.kind;
            return true;
        }
    }
    return false;
}

QString BoxAction::boxFolder()
{
    // Where the box administration keeps every box of the user.
    return QDir::homePath() + QStringLiteral("/.box");
}

bool BoxAction::is_boxFolder(const QString &path)
{
    // If ~/.box is missing, canonical() returns empty, and so does a missing `path`. Without the
    // isEmpty test, two missing paths would compare equal.
    const QString folder = canonical(boxFolder());
    return !folder.isEmpty() && canonical(path) == folder;
}

bool BoxAction::find_box(const QString &path, Box::SBoxItem &box, QString &error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = tr("%1 does not exist.").arg(path);
        return false;
    }
    // A link into the box folder names the box it leads to; a directory
    // elsewhere that merely shares a box's name does not.
    const QString dir = info.canonicalFilePath();
    const QString folder = canonical(boxFolder());
    // path() is the parent of the resolved directory. For example, ~/.box/work has parent ~/.box
    // and passes, while ~/.box/work/sub has parent ~/.box/work and is refused.
    if (!info.isDir() || folder.isEmpty() || QFileInfo(dir).path() != folder) {
        error = tr("%1 is not a box: boxes are the folders in %2.").arg(path, boxFolder());
        return false;
    }
    const QString name = QFileInfo(dir).fileName();
    // A box with the right name is not enough: the administration must keep it in this very
    // directory.
    if (!readBox(name, box) || canonical(box.strPath) != dir) {
        error = tr("%1 is not a box: no box is kept there.").arg(path);
        return false;
    }
    return true;
}

// The result is error.isEmpty(), so callers must pass an empty string. run clears `message` first,
// and main reaches here only after find_box succeeded and left `message` empty.
bool BoxAction::fits(EKind kind, const Box::SBoxItem &box, QString &error)
{
    switch (kind) {
    case eUnlock:
        if (!box.nEncrypted)
            error = tr("Box \"%1\" is not encrypted: it has no lock.").arg(box.strName);
        else if (box.nMounted)
            error = tr("Box \"%1\" is already unlocked.").arg(box.strName);
        break;
    case eLock:
        if (!box.nEncrypted)
            error = tr("Box \"%1\" is not encrypted: it cannot be locked.").arg(box.strName);
        else if (!box.nMounted)
            error = tr("Box \"%1\" is already locked.").arg(box.strName);
        break;
    case ePassword:
        if (!box.nEncrypted)
            error = tr("Box \"%1\" is not encrypted: it has no password.").arg(box.strName);
        break;
    // These kinds have no precondition on the box's state here.
    case eRename:
    case eDelete:
    case eCreate:
        break;
    }
    return error.isEmpty();
}

BoxAction::EExit BoxAction::run(EKind kind, const Box::SBoxItem &box, const QString &newName, QString &message)
{
    message.clear();
    // eCreate has no existing box to check.
    if (kind != eCreate && !fits(kind, box, message))
        return eExitRefused;

    // Every EKind has a row in kKinds, so the loop always replaces this starting value.
    Box::COperationFactory::EOperation operationKind = Box::COperationFactory::eApplyCryptBox;
    for (const SKindInfo &info : kKinds) {
        if (info.kind == kind)
            operationKind = info.operation;
    }
    Box::COperationFactory factory;
    // The unique_ptr owns the operation and deletes it on every return path below.
    std::unique_ptr<Box::COperation> operation(factory.construct_operation(operationKind, nullptr));
    if (!operation) {
        message = tr("The operation is not available.");
        return eExitRefused;
    }
    if (kind != eCreate)
        operation->m_boxName = box.strName;
    if (kind == eRename)
        operation->set_property(Box::COperation::ePropNewName, newName);
    // Each kind gives its results its own meaning, so the switch below reads them per kind before
    // the shared tail does.
    const int result = operation->exec_operation();
    qCDebug(lcOperations) << "vaultry-action: operation" << int(operationKind) << "on" << box.strName << "gave" << result;

    // A change that was made but not announced: the box is fine, only open
    // Safedesk windows keep showing the old state until they reload.
    const QString unannounced = tr("Done, but open Safedesk windows could not be told (/tmp/box-watcher).");
    // Filled only where a result is ambiguous: the box's state after the operation decides between
    // done and cancelled.
    Box::SBoxItem now;
    switch (kind) {
    case eUnlock:
        // -1: the password prompt was closed; it shows wrong passwords itself.
        if (result == 0 || result == 1)
            break;
        if (result == -1)
            return eExitCancelled;
        message = tr("Unlocking box \"%1\" failed (error %2).").arg(box.strName).arg(result);
        return eExitRefused;
    case eLock:
        if (result == -2)
            return eExitCancelled;
        if (result == -1) {
            message = tr("Locking box \"%1\" failed.").arg(box.strName);
            return eExitRefused;
        }
        // Declining the warning also gives 0: only the box tells.
        if (result == 0 && readBox(box.strName, now) && now.nMounted)
            return eExitCancelled;
        break;
    case eDelete:
        // 0 is also what a declined confirmation gives.
        if (result == 0 || result == 1) {
            // If the box still exists after 0 or 1, the confirmation was declined.
            if (readBox(box.strName, now))
                return eExitCancelled;
            break;
        }
        message = tr("Deleting box \"%1\" failed (error %2).").arg(box.strName).arg(result);
        return eExitRefused;
    case eRename:
        if (result == 0 || result == 1) {
            // If no box exists under the new name, the rename did not happen, and it counts as
            // cancelled.
            if (!readBox(newName, now))
                return eExitCancelled;
            break;
        }
        message = tr("Renaming box \"%1\" to \"%2\" failed (error %3).").arg(box.strName, newName).arg(result);
        return eExitRefused;
    case ePassword:
        if (result == -2)
            return eExitCancelled;
        break;
    case eCreate:
        if (result == -1)
            return eExitCancelled;
        break;
    }
    // Shared tail for every case that breaks out of the switch: 0 is done, 1 is done with the
    // warning, and anything else is refused. For example, a password result of 3 gives "The
    // operation failed (error 3)." and eExitRefused.
    if (result == 1)
        message = unannounced;
    else if (result != 0) {
        message = tr("The operation failed (error %1).").arg(result);
        return eExitRefused;
    }
    return eExitDone;
}
