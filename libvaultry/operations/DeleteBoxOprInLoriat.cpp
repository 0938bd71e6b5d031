// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeleteBoxOprInLoriat.h"

#include "BoxProxyOpreation.h"
#include "BusyCursor.h"
#include "DialogPresenter.h"
#include "Engine.h"
#include "PasswdAuthMessagebox.h"
#include "VaultryLogging.h"

#include <QDebug>

namespace Box {

CDeleteBoxOprInLoriat::CDeleteBoxOprInLoriat(QWidget *parent)
    : COperation(parent)
{
}

CDeleteBoxOprInLoriat::~CDeleteBoxOprInLoriat() = default;

int CDeleteBoxOprInLoriat::exec_operation()
{
    const bool useKistSM = get_kistSMFlag();
    if (m_boxName.isEmpty())
        return -1;

    PasswdAuthMessagebox dialog(nullptr, m_boxName, useKistSM);
    if (DialogPresenter::present_dialog(&dialog, m_parent) != PasswdAuthMessagebox::Confirmed)
        return 0;

    CEngine *engine = CEngine::getInstance();
    // Its result does not matter: a box that cannot be read is deleted as a
    // plain one, and the box administration decides whether that can be.
    SBoxItem item;
    engine->get_boxInfoByName(m_boxName, item);

    int ret;
    BusyCursor busy;
    if (!useKistSM)
        ret = engine->delete_box(m_boxName);
    else if (item.nEncrypted)
        ret = engine->delete_boxByKistSM(m_boxName, dialog.get_password());
    else
        ret = engine->delete_boxByKistSM(m_boxName);
    if (ret != 0) {
        qCDebug(lcOperations) << "Delete box error" << m_boxName << "ret =" << ret;
        return ret;
    }
    return BoxProxyOpreation::notify_boxGui();
}

} // namespace Box
