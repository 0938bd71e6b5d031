// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReleaseCryptBoxOprInLoriat.h"

#include "BoxProxyOpreation.h"
#include "BusyCursor.h"
#include "DialogPresenter.h"
#include "Engine.h"
#include "PasswdAuthDialog.h"
#include "VaultryLogging.h"

#include <QDebug>

namespace Box {

CReleaseCryptBoxOprInLoriat::CReleaseCryptBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CReleaseCryptBoxOprInLoriat::~CReleaseCryptBoxOprInLoriat() = default;

int CReleaseCryptBoxOprInLoriat::exec_operation()
{
    const bool useKistSM = get_kistSMFlag();
    // An empty name gives -1 before any dialog is shown.
    if (m_boxName.isEmpty())
        return -1;

    PasswdAuthDialog dialog(nullptr, m_boxName, 0, useKistSM);
    // Any end other than Confirmed, cancelling included, gives -1, the same code as a failure.
    if (DialogPresenter::present_dialog(&dialog, m_parent) != PasswdAuthDialog::Confirmed)
        return -1;

    qCDebug(lcOperations) << "Input your next actiob";
    CEngine *engine = CEngine::getInstance();
    // The lambda scopes the BusyCursor, so the cursor is back to normal before the result is
    // logged or other windows are told.
    const int ret = [&] {
        BusyCursor busy;
        return useKistSM ? engine->mount_ecnryptedBoxByKistSM(m_boxName, dialog.get_strPasswd())
                         : engine->mount_ecnryptedBox(m_boxName, dialog.get_strPasswd());
    }();
    // A nonzero engine result is returned as it is, and the other windows are not told.
    if (ret != 0) {
        qCWarning(lcOperations) << "CReleaseCryptBoxOprInLoriat: unlocking" << m_boxName << "failed, ret =" << ret;
        return ret;
    }
    // On success the result is whatever notify_boxGui gives.
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
