// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateBoxOprInLoriat.h"

#include "BoxCreateDialog.h"
#include "BoxProxyOpreation.h"
#include "DialogPresenter.h"
#include "FirstCreatBoxMessageBox.h"
#include "VaultryLogging.h"

#include <QDebug>

#include <memory>

namespace Box {

CCreateBoxOprInLoriat::CCreateBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CCreateBoxOprInLoriat::~CCreateBoxOprInLoriat() = default;

int CCreateBoxOprInLoriat::exec_operation()
{
    const bool useKistSM = get_kistSMFlag();
    // The dialog creates the box itself; this only offers the key file and
    // tells the other windows.
    const auto dialog = std::make_shared<BoxCreateDialog>(nullptr, useKistSM);
    const int code = DialogPresenter::present_dialog(dialog.get(), m_parent);
    if (code == BoxCreateDialog::eCancelled)
        return -1;
    if (code == BoxCreateDialog::eCreatedWithGlobalKey) {
        // Asks for and writes the key file within its construction.
        const FirstCreatBoxMessageBox keyFile(m_parent, dialog->get_PswTxt());
    }
    qCDebug(lcOperations) << "CCreateBoxOprInLoriat::exec_operation";
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
