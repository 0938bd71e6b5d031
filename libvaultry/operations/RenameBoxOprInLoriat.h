// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Renames a box from the file manager.
class CRenameBoxOprInLoriat : public COperation
{
public:
    explicit CRenameBoxOprInLoriat(QWidget *parent);
    ~CRenameBoxOprInLoriat() override;

    int exec_operation() override;
};

} // namespace Box
