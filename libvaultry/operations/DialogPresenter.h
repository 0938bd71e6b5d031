// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFlags>

class QDialog;
class QWidget;

namespace Box {

// How an operation shows its dialog: the desktop's window-manager hints on
// X11, centred on the operation's parent, then run modally. Some operations
// leave out a step.
class DialogPresenter
{
public:
    enum Step {
        WindowHints = 0x1,
        Centre = 0x2,
        AllSteps = WindowHints | Centre,
    };
    Q_DECLARE_FLAGS(Steps, Step)

    // Returns the code the dialog's exec() ended with.
    static int present_dialog(QDialog *dialog, QWidget *centreOn, Steps steps = AllSteps);

    // The decoration hint and the Motif hints "border only, all functions"
    // that the desktop's frameless dialogs carry. Nothing off X11.
    static void set_windowHints(QWidget *window);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DialogPresenter::Steps)

} // namespace Box
