// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupHelpers.h"

#include "BoxMessageBox.h"
#include "ManagerLogging.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void showPromptMessage(const QString &text, QWidget *parent)
{
    auto *box = new BoxMessageBox(parent);
    if (parent) {
        const QRect p = parent->geometry();
        box->move(p.x() + p.width() / 2 - box->width() / 2, p.y() + p.height() / 2 - box->height() / 2);
    }
    // Runs modally and deletes itself on close.
    box->showMessage(0, text);
}

void centerOnCursorScreen(QWidget *window)
{
    if (!window)
        return;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    qCDebug(lcManager) << "screen number: " << QGuiApplication::screens().indexOf(screen);
    const QRect g = screen->geometry();
    window->move(g.x() + g.width() / 2 - window->width() / 2, g.y() + g.height() / 2 - window->height() / 2);
}
