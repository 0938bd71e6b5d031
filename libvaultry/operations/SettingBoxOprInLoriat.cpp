// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingBoxOprInLoriat.h"

#include "BoxPasswdSetting.h"
#include "BoxProxyOpreation.h"
#include "DialogPresenter.h"
#include "VaultryLogging.h"

#include <QDebug>

#include <memory>

namespace Box {

CSettingBoxOprInLoriat::CSettingBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CSettingBoxOprInLoriat::~CSettingBoxOprInLoriat() = default;

int CSettingBoxOprInLoriat::exec_operation()
{
    // The owner's back-end choice is read before the dialog is built, because the dialog is handed
    // it.
    const bool useKistSM = get_kistSMFlag();
    // The dialog changes the password itself; it is gone when this returns.
    auto dialog = std::make_unique<BoxPasswdSetting>(nullptr, m_boxName, useKistSM);
    // Only eCancelled gives -2; every other end of the dialog counts as done, so the windows
    // reload whatever the dialog did.
    if (DialogPresenter::present_dialog(dialog.get(), m_parent) == BoxPasswdSetting::eCancelled)
        return -2;
    qCDebug(lcOperations) << "CSettingBoxOprInLoriat::exec_operation";
    // The result is whatever notify_boxGui gives.
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
