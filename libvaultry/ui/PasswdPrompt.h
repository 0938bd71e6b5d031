// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractButton;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace Box {
class CEngine;
struct SBoxItem;
}

// What the two password prompts share: their keys, their red message line,
// their buttons and the engine calls of their confirm steps, each on the
// back end the prompt was opened with. Internal to the library.
class PasswdPrompt
{
public:
    // Without Alt: O, Enter and Return click Confirm; C and Escape click
    // Cancel, when that button is shown and enabled. Returns false for
    // every other key, which the dialog passes to plain widget handling so
    // QDialog's own Escape and default-button handling never run.
    static bool click_forKey(QKeyEvent *event, QAbstractButton *confirm, QAbstractButton *cancel);

    // The 32-pixel red line for refusals.
    static QLabel *make_messageLabel(QWidget *parent);
    static void clear_message(QLabel *label);
    // Confirm is the important button, Cancel follows the button palette;
    // both at least 96 x 36. The row puts them at the right, Cancel first.
    static void make_buttons(QWidget *parent, QPushButton *&confirm, QPushButton *&cancel);
    static QHBoxLayout *make_buttonRow(QPushButton *confirm, QPushButton *cancel);

    // The box's record from the library; false (logged) when it cannot be
    // read.
    static bool read_box(Box::CEngine *engine, const QString &name, Box::SBoxItem &item);
    // Locks the box; 0 or the back end's failure, logged with its cause.
    static int lock_box(Box::CEngine *engine, const QString &name, bool useKistSM);
    static bool verify_password(Box::CEngine *engine, const QString &name, const QString &password,
                                bool useKistSM);
};
