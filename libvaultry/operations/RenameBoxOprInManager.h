// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Renames a box from the manager window.
class CRenameBoxOprInManager : public COperation
{
public:
    explicit CRenameBoxOprInManager(QWidget *parent);
    ~CRenameBoxOprInManager() override;

    int exec_operation() override;
};

} // namespace Box
