// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Locks an encrypted box, after the programs using it are dealt with.
class CLockBoxOprInLoriat : public COperation
{
public:
    explicit CLockBoxOprInLoriat(QWidget *parent);
    ~CLockBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
