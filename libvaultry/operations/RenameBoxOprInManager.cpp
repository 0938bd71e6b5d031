// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenameBoxOprInManager.h"

#include <QDebug>

namespace Box {

CRenameBoxOprInManager::CRenameBoxOprInManager(QWidget *parent)
    : COperation(parent)
{
}

CRenameBoxOprInManager::~CRenameBoxOprInManager() = default;

int CRenameBoxOprInManager::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CRenameBoxOprInManager::exec_operation: not available yet";
    return -1;
}

} // namespace Box
