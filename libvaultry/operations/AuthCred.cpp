// SPDX-License-Identifier: GPL-3.0-or-later
#include "AuthCred.h"

#include <QDebug>

namespace Box {

CAuthCred::CAuthCred(QWidget *parent)
    : COperation(parent)
{
}

CAuthCred::~CAuthCred() = default;

int CAuthCred::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CAuthCred::exec_operation: not available yet";
    return -1;
}

} // namespace Box
