// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Authenticates the user through PAM.
class CAuthCred : public COperation
{
public:
    explicit CAuthCred(QWidget *parent);
    ~CAuthCred() override;

    int exec_operation() override;
};

} // namespace Box
