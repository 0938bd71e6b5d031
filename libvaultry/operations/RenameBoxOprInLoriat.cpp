// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenameBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CRenameBoxOprInLoriat::CRenameBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CRenameBoxOprInLoriat::~CRenameBoxOprInLoriat() = default;

int CRenameBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CRenameBoxOprInLoriat::exec_operation: not available yet";
    return -1;
}

} // namespace Box
