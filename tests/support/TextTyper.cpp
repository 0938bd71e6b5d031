// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextTyper.h"

#include <QtTest>

void TextTyper::type(QWidget *widget, const QString &text)
{
    // One key event per QChar, carrying the character as text with Key_unknown, so that the widget
    // takes the text and not a key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
