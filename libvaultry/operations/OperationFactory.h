// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace Box {

class COperation;

// Makes the operation for one user action. Made on the stack, one per
// action; it keeps no hold on what it makes.
class COperationFactory
{
public:
    // A fixed underlying type, so that owners may pass any int and get null
    // back for one out of range.
    enum EOperation : int {
        eApplyCryptBox = 0,
        eReleaseCryptBox = 1,
        eCreateBox = 2,
        eDeleteBox = 3,
        eReleaseLockBox = 4,
        eRenameBox = 5,
        eSettingBox = 6,
        eLockBox = 7,
        eRenameBoxInManager = 8,
        eAuthCred = 9,
    };

    COperationFactory();
    virtual ~COperationFactory();

    // A new operation owned by the caller, or null for a kind out of range.
    // Loads the library's translation for the system locale first.
    COperation *construct_operation(EOperation eOpr, QWidget *parent);
};

} // namespace Box
