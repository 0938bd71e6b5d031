// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Changes or resets a box's passphrase.
class CSettingBoxOprInLoriat : public COperation
{
public:
    explicit CSettingBoxOprInLoriat(QWidget *parent);
    ~CSettingBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
