// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Creates a box, and the global key with the first encrypted one.
class CCreateBoxOprInLoriat : public COperation
{
public:
    explicit CCreateBoxOprInLoriat(QWidget *parent);
    ~CCreateBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
