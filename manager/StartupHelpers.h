// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

// Shows `text` in a modal "Prompt" message box and returns once the user
// closed it. With a parent the box is centred on it; a null parent is fine
// (start-up has no window yet).
void showPromptMessage(const QString &text, QWidget *parent);

// Centres `window` on the screen that holds the mouse pointer. Does nothing
// for a null window.
void centerOnCursorScreen(QWidget *window);
