// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplyCryptBoxOprInLoriat.h"

#include "VaultryLogging.h"

#include <QDebug>

namespace Box {

CApplyCryptBoxOprInLoriat::CApplyCryptBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CApplyCryptBoxOprInLoriat::~CApplyCryptBoxOprInLoriat() = default;

// Only logs and returns 0, which owners read as done; no dialog is shown and no engine call is
// made.
int CApplyCryptBoxOprInLoriat::exec_operation()
{
    qCDebug(lcOperations) << "CApplyCryptBoxOprInLoriat::exec_operation()";
    return 0;
}

} // namespace Box
