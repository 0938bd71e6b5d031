// SPDX-License-Identifier: GPL-3.0-or-later
#include "LockBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CLockBoxOprInLoriat::CLockBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CLockBoxOprInLoriat::~CLockBoxOprInLoriat() = default;

int CLockBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "cancelled", so no caller believes the box was changed.
    qWarning() << "CLockBoxOprInLoriat::exec_operation: not available yet";
    return -2;
}

} // namespace Box
