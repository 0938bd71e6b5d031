// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QPushButton;

// What the two password prompts share: their keys, their red message line
// and their button roles. Internal to the library.
class PasswdPrompt
{
public:
    // Without Alt: O, Enter and Return click Confirm; C and Escape click
    // Cancel, when that button is shown and enabled. Returns false for every other key, which the dialog passes to
    // plain widget handling so QDialog's own Escape and default-button
    // handling never run.
    static bool click_forKey(QKeyEvent *event, QAbstractButton *confirm, QAbstractButton *cancel);

    static void set_warningPalette(QLabel *label);
    // Confirm is the important button, Cancel follows the button palette;
    // both at least 96 x 36.
    static void set_buttonRoles(QPushButton *confirm, QPushButton *cancel);
};
