// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Kept for the file manager, which asks for it by number: it opens
// nothing and changes nothing.
class CApplyCryptBoxOprInLoriat : public COperation
{
public:
    explicit CApplyCryptBoxOprInLoriat(QWidget *parent);
    ~CApplyCryptBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
