// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogPresenter.h"

#include "Operation.h"
#include "XAtomHelper.h"

#include <QDialog>

namespace Box {

void DialogPresenter::set_windowHints(QWidget *window)
{
    XAtomHelper::getInstance()->setStandardWindowHints(window);
}

int DialogPresenter::present_dialog(QDialog *dialog, QWidget *centreOn, Steps steps)
{
    // A null dialog gives 0 with no step run.
    if (!dialog)
        return 0;
    if (steps & WindowHints)
        set_windowHints(dialog);
    // The centring does nothing when centreOn is null, so the dialog keeps its own position.
    if (steps & Centre)
        COperation::moveToWidgetCenter(centreOn, dialog);
    // Hints and centring come before exec() so the dialog shows already placed.
    return dialog->exec();
}

} // namespace Box
