// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenameBoxOprInManager.h"

#include "BoxProxyOpreation.h"
#include "BoxRenameDialog.h"
#include "DialogPresenter.h"

#include <memory>

namespace Box {

CRenameBoxOprInManager::CRenameBoxOprInManager(QWidget *parent)
    : COperation(parent)
{
}

CRenameBoxOprInManager::~CRenameBoxOprInManager() = default;

int CRenameBoxOprInManager::exec_operation()
{
    const bool useKistSM = get_kistSMFlag();
    // The dialog renames the box itself; it is gone when this returns.
    auto dialog = std::make_unique<BoxRenameDialog>(nullptr, m_boxName, useKistSM);
    if (DialogPresenter::present_dialog(dialog.get(), m_parent) != BoxRenameDialog::eRenamed)
        return -1;
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
