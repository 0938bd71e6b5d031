// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogPresenter.h"

#include "Operation.h"
#include "XAtomHelper.h"

#include <QDialog>
#include <QX11Info>

namespace Box {

void DialogPresenter::set_windowHints(QWidget *window)
{
    if (!window || !QX11Info::isPlatformX11())
        return;
    const int winId = int(window->winId());
    XAtomHelper *helper = XAtomHelper::getInstance();
    helper->setTevuDecoraiontHint(winId, true);
    MotifWmHints hints;
    hints.flags = 3;       // functions and decorations given
    hints.functions = 1;   // all
    hints.decorations = 2; // border
    hints.input_mode = 0;
    hints.status = 0;
    helper->setWindowMotifHint(winId, hints);
}

int DialogPresenter::present_dialog(QDialog *dialog, QWidget *centreOn, Steps steps)
{
    if (!dialog)
        return 0;
    if (steps & WindowHints)
        set_windowHints(dialog);
    if (steps & Centre)
        COperation::moveToWidgetCenter(centreOn, dialog);
    return dialog->exec();
}

} // namespace Box
