// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

class QString;
class QWidget;

// Shows `text` in a modal "Prompt" message box and returns once the user
// closed it. With a parent the box is centred on it; a null parent is fine
// (start-up has no window yet).
void showPromptMessage(const QString &text, QWidget *parent);

// Centres `window` on the screen that holds the mouse pointer. Does nothing
// for a null window.
void centerOnCursorScreen(QWidget *window);

// The login uid the kernel keeps for this process (/proc/self/loginuid), or
// (uid_t)-1 when it is unset or cannot be read (the cause is logged). Read
// directly rather than through libaudit, which start-up would otherwise load
// for this one number.
uid_t loginUid();
