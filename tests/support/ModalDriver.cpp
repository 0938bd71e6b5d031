// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModalDriver.h"

#include <QApplication>

ModalDriver::ModalDriver(const QByteArray &className, QObject *parent)
    : QObject(parent)
    , m_className(className)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    // The timer keeps firing inside the nested event loop of exec(), which is how poll() runs
    // while a dialog blocks, checking every 20 ms.
    m_timer.start(20);
}

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // m_last is a QPointer, so it clears when the dialog is destroyed, and a dialog that stays
    // open is handled only once.
    if (!modal || modal == m_last || !modal->isVisible())
        return;
    if (!m_className.isEmpty() && !modal->inherits(m_className.constData()))
        return;
    m_last = modal;
    ++m_seen;
    if (m_handler)
        m_handler(modal);
}
