// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplyCryptBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CApplyCryptBoxOprInLoriat::CApplyCryptBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CApplyCryptBoxOprInLoriat::~CApplyCryptBoxOprInLoriat() = default;

int CApplyCryptBoxOprInLoriat::exec_operation()
{
    qDebug() << "CApplyCryptBoxOprInLoriat::exec_operation()";
    return 0;
}

} // namespace Box
