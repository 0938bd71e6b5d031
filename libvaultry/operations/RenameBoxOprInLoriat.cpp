// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenameBoxOprInLoriat.h"

#include "BoxProxyOpreation.h"
#include "BusyCursor.h"
#include "DialogPresenter.h"
#include "Engine.h"
#include "PasswdAuthDialog.h"
#include "VaultryLogging.h"

#include <QDebug>

namespace Box {

CRenameBoxOprInLoriat::CRenameBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CRenameBoxOprInLoriat::~CRenameBoxOprInLoriat() = default;

int CRenameBoxOprInLoriat::exec_operation()
{
    const bool useKistSM = get_kistSMFlag();
    if (m_boxName.isEmpty())
        return -1;

    PasswdAuthDialog dialog(nullptr, m_boxName, 0, useKistSM);
    // Only the window hints are applied, so the dialog is not centred on m_parent; anything but
    // Confirmed gives 0.
    if (DialogPresenter::present_dialog(&dialog, m_parent, DialogPresenter::WindowHints)
        != PasswdAuthDialog::Confirmed)
        return 0;

    QString newName;
    // The owner sets ePropNewName before exec_operation; a key never set gives an empty text.
    get_property(ePropNewName, newName);
    // An empty new name gives 0 even after the password was confirmed, and nothing is renamed.
    if (newName.isEmpty()) {
        qCDebug(lcOperations) << "CRenameBoxOprInLoriat: no new name for" << m_boxName;
        return 0;
    }

    // The password was proven above; the library renames without it, even
    // when the file manager asked for the kistsm back end.
    const int ret = [&] {
        // The busy cursor lives only for the engine call and is gone before the result is checked.
        BusyCursor busy;
        return CEngine::getInstance()->change_boxName(m_boxName, newName);
    }();
    // An engine error is returned as it is, and the other windows are not told.
    if (ret != 0) {
        qCDebug(lcOperations) << "change boxname error ret = " << ret;
        return ret;
    }
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
