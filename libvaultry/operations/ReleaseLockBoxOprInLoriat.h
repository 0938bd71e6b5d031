// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Asks for the passphrase of a box the file manager opens.
class CReleaseLockBoxOprInLoriat : public COperation
{
public:
    explicit CReleaseLockBoxOprInLoriat(QWidget *parent);
    ~CReleaseLockBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
