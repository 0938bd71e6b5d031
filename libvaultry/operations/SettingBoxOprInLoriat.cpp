// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingBoxOprInLoriat.h"

#include <QDebug>

namespace Box {

CSettingBoxOprInLoriat::CSettingBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CSettingBoxOprInLoriat::~CSettingBoxOprInLoriat() = default;

int CSettingBoxOprInLoriat::exec_operation()
{
    // Its dialog is not part of the library yet. Report what its owners
    // read as "cancelled", so no caller believes the box was changed.
    qWarning() << "CSettingBoxOprInLoriat::exec_operation: not available yet";
    return -2;
}

} // namespace Box
