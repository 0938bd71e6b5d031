// SPDX-License-Identifier: GPL-3.0-or-later
#include "AuthCred.h"

#include "DialogPresenter.h"
#include "PamAuthenticDialog.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QPointer>

namespace Box {

namespace {
// What PamAuthenticDialog's exec() gives.
const int kDialogAuthenticated = 1;
const int kDialogClosed = -1;
} // namespace

CAuthCred::CAuthCred(QWidget *parent)
    : COperation(parent)
{
}

CAuthCred::~CAuthCred() = default;

int CAuthCred::exec_operation()
{
    // Parented for stacking; deleted here all the same, so that repeated
    // authentications leave no hidden dialogs behind under the owner.
    QPointer<PamAuthenticDialog> dialog = new PamAuthenticDialog(m_parent);
    const int code = DialogPresenter::present_dialog(dialog, nullptr, DialogPresenter::WindowHints);
    delete dialog.data();
    switch (code) {
    case kDialogAuthenticated:
        qCDebug(lcOperations) << "CAuthCred::exec_operation";
        return eAuthenticated;
    case kDialogClosed:
        qCDebug(lcOperations) << "Pam authentic closed";
        return eNotAuthenticated;
    default:
        // Escape, or anything else the dialog may end with: only a proven
        // identity counts.
        return eNotAuthenticated;
    }
}

} // namespace Box
