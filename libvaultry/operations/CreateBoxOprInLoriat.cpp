// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CCreateBoxOprInLoriat::CCreateBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CCreateBoxOprInLoriat::~CCreateBoxOprInLoriat() = default;

int CCreateBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CCreateBoxOprInLoriat::exec_operation: not available yet";
    return -1;
}

} // namespace Box
