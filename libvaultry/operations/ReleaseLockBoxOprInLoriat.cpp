// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReleaseLockBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CReleaseLockBoxOprInLoriat::CReleaseLockBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CReleaseLockBoxOprInLoriat::~CReleaseLockBoxOprInLoriat() = default;

int CReleaseLockBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CReleaseLockBoxOprInLoriat::exec_operation: not available yet";
    return -1;
}

} // namespace Box
