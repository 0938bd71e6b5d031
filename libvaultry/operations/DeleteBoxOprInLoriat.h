// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Deletes a box after the user confirmed it.
class CDeleteBoxOprInLoriat : public COperation
{
public:
    explicit CDeleteBoxOprInLoriat(QWidget *parent);
    ~CDeleteBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
