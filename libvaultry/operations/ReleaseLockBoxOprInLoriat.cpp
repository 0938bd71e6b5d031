// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReleaseLockBoxOprInLoriat.h"

#include "BoxProxyOpreation.h"
#include "DialogPresenter.h"
#include "Engine.h"
#include "PasswdAuthDialog.h"
#include "VaultryLogging.h"

#include <QDebug>

namespace Box {

CReleaseLockBoxOprInLoriat::CReleaseLockBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CReleaseLockBoxOprInLoriat::~CReleaseLockBoxOprInLoriat() = default;

int CReleaseLockBoxOprInLoriat::exec_operation()
{
    const bool useKistSM = get_kistSMFlag();
    // A missing engine or an empty name gives -1 before any prompt; the engine is not used
    // otherwise.
    if (!CEngine::getInstance() || m_boxName.isEmpty())
        return -1;

    // The file manager places this prompt itself.
    PasswdAuthDialog dialog(nullptr, m_boxName, 0, useKistSM);
    // An empty Steps set skips both the window hints and the centring; the dialog only runs
    // modally.
    if (DialogPresenter::present_dialog(&dialog, m_parent, DialogPresenter::Steps())
        != PasswdAuthDialog::Confirmed) {
        qCDebug(lcOperations) << "CReleaseLockBoxOprInLoriat::exec_operation";
        // Declining the prompt gives 0, which owners read as done.
        return 0;
    }
    qCDebug(lcOperations) << "Input your next actiob";
    // When confirmed, the result is what notify_boxGui gives; nothing here opens the box.
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
