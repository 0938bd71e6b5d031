// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopSettings.h"

#include "VaultryLogging.h"

#include <QDebug>
#include <QVariant>
#include <qgsettings.h>

// These are the schema ids passed to open(). The header lists the default each key falls back to.
const char *const DesktopSettings::StyleSchema = "org.tevu.style";
const char *const DesktopSettings::PanelSchema = "org.tevu.control-center.panel.plugins";

QGSettings *DesktopSettings::open(const QByteArray &schemaId, QObject *parent)
{
    // With no schema no object is made at all. Callers must therefore accept null and read through
    // value().
    if (!QGSettings::isSchemaInstalled(schemaId)) {
        qCWarning(lcUi).noquote() << "settings schema" << schemaId << "is not installed; using defaults";
        return nullptr;
    }
    return new QGSettings(schemaId, QByteArray(), parent);
}

QVariant DesktopSettings::value(const QGSettings *settings, const QString &key)
{
    // The keys() check also covers a key missing from an installed schema. A null `settings` goes
    // straight to the default.
    if (settings && settings->keys().contains(key))
        return settings->get(key);
    return defaultValue(key);
}

QVariant DesktopSettings::defaultValue(const QString &key)
{
    if (key == QLatin1String("systemFontSize"))
        return 11;
    if (key == QLatin1String("date"))
        return QStringLiteral("en");
    if (key == QLatin1String("hoursystem"))
        return 24;
    return QVariant();
}
