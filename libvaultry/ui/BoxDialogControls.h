// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class CTitleBar;
class QDialog;
class QKeyEvent;
class QPushButton;

// The parts the rename and password-setting dialogs share: the title bar
// with only its close button, the Cancel and Confirm buttons, and their
// keyboard shortcuts.
class BoxDialogControls
{
public:
    // A title bar showing the dialog's window title, with menu, return and
    // minimise buttons hidden.
    static CTitleBar *make_titleBar(QDialog *dialog);

    // At least 96 x 36; Confirm marked important, Cancel in the button
    // palette. Neither reacts to Return as a default button would: the
    // dialog's own key handling decides.
    static void setup_buttons(QPushButton *cancel, QPushButton *confirm);

    // Unless exactly Alt is held: O, Return and Enter press Confirm, C and
    // Escape press Cancel.
    static void press_shortcut(QKeyEvent *event, QPushButton *cancel, QPushButton *confirm);
};
