// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

namespace Box {

// Asks the user for their login password and checks it through PAM.
// Results: eAuthenticated (0) or eNotAuthenticated (-1: wrong password given
// up on, Cancel, Escape, closed).
class CAuthCred : public COperation
{
public:
    enum EResult {
        eAuthenticated = 0,
        eNotAuthenticated = -1,
    };

    explicit CAuthCred(QWidget *parent);
    ~CAuthCred() override;

    int exec_operation() override;
};

} // namespace Box
