// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class QGSettings;
class QObject;

// The one way into the desktop's GSettings.
//
// GLib aborts the whole process when a QGSettings is made for a schema that is
// not installed, so nothing constructs one directly: open() checks first and
// gives null when the schema is missing, and value() then falls back to the
// defaults below.
//
// Documented defaults (used when the schema or the key is missing):
//   "org.tevu.style"                        systemFontSize  11   (points)
//   "org.tevu.control-center.panel.plugins" date            "en" ("cn" or "en")
//   "org.tevu.control-center.panel.plugins" hoursystem      24   (12 or 24)
class DesktopSettings
{
public:
    static const char *const StyleSchema;  // "org.tevu.style"
    static const char *const PanelSchema;  // "org.tevu.control-center.panel.plugins"

    // A settings object for `schemaId` owned by `parent`, or null (logged)
    // when the schema is not installed.
    static QGSettings *open(const QByteArray &schemaId, QObject *parent = nullptr);

    // The value of `key` (the camel-case name QGSettings uses, e.g.
    // "systemFontSize") from `settings`, or its documented default when
    // `settings` is null or lacks the key.
    static QVariant value(const QGSettings *settings, const QString &key);

    // The documented default of `key`; an invalid QVariant for unknown keys.
    static QVariant defaultValue(const QString &key);
};
