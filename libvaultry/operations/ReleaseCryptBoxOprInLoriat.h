// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Unlocks an encrypted box.
class CReleaseCryptBoxOprInLoriat : public COperation
{
public:
    explicit CReleaseCryptBoxOprInLoriat(QWidget *parent);
    ~CReleaseCryptBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
