// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReleaseCryptBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CReleaseCryptBoxOprInLoriat::CReleaseCryptBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CReleaseCryptBoxOprInLoriat::~CReleaseCryptBoxOprInLoriat() = default;

int CReleaseCryptBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "nothing done", so no caller believes the box was changed.
    qWarning() << "CReleaseCryptBoxOprInLoriat::exec_operation: not available yet";
    return -1;
}

} // namespace Box
