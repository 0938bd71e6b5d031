// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFontWatcher.h"

#include "DesktopSettings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <qgsettings.h>

BoxFontWatcher::BoxFontWatcher(QWidget *parent)
    : QWidget(parent)
{
    // Explicitly hidden so that showing the dialog does not show it as an
    // empty child that swallows clicks.
    hide();
    m_pSettings = DesktopSettings::open(DesktopSettings::StyleSchema, this);
    if (m_pSettings)
        connect(m_pSettings, &QGSettings::changed, this, &BoxFontWatcher::change_fontSize);
}

QString BoxFontWatcher::elided(const QString &text, int width)
{
    return QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideRight, width);
}

void BoxFontWatcher::set_lableText(QLabel *label, const QString &text, const int &width)
{
    if (!label)
        return;
    // Paths and names reach here; never let them be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(elided(text, width));
    label->setToolTip(text);
}

void BoxFontWatcher::set_buttonText(QPushButton *button, const QString &text, const int &width)
{
    if (!button)
        return;
    button->setText(elided(text, width));
    button->setToolTip(text);
}
