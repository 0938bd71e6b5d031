// SPDX-License-Identifier: GPL-3.0-or-later
#include "Operation.h"

#include <QRect>
#include <QWidget>

namespace Box {

COperation::COperation(QWidget *parent)
    : m_parent(parent)
{
}

COperation::~COperation() = default;

void COperation::get_property(int key, QString &value)
{
    value = m_properties[key];
}

void COperation::set_property(int key, const QString &value)
{
    m_properties[key] = value;
}

void COperation::moveToWidgetCenter(QWidget *parent, QWidget *widget)
{
    if (!parent || !widget)
        return;
    const QRect pg = parent->geometry();
    widget->move(pg.x() + pg.width() / 2 - widget->width() / 2,
                 pg.y() + pg.height() / 2 - widget->height() / 2);
}

bool COperation::get_kistSMFlag()
{
    QString value;
    get_property(ePropUseKistSM, value);
    // The file manager writes exactly "True"; anything else, "true" included,
    // keeps the library back end.
    return value == QLatin1String("True");
}

} // namespace Box
