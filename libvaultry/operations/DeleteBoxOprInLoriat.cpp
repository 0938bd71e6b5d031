// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeleteBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CDeleteBoxOprInLoriat::CDeleteBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CDeleteBoxOprInLoriat::~CDeleteBoxOprInLoriat() = default;

int CDeleteBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CDeleteBoxOprInLoriat::exec_operation: not available yet";
    return -1;
}

} // namespace Box
