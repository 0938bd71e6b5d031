// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

BusyCursor::BusyCursor()
    // Without a GUI application (the file manager's helpers, tests) there is
    // no cursor to change.
    : m_shown(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr)
{
    if (m_shown)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor()
{
    if (m_shown && QCoreApplication::instance())
        QApplication::restoreOverrideCursor();
}
