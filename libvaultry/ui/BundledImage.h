// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Images of the resource bundle, read as the PNGs they all are. QIcon and
// QPixmap given only a file name let the reader guess the format, and that
// loads every installed image format plugin first: a cost the first window
// pays for nothing.

// The bundled PNG at `path` (":/..."), or a null pixmap (logged).
QPixmap bundledPixmap(const QString &path);

// The bundled PNG at `path` as an icon, decoded the first time it is drawn;
// a null icon (logged) when `path` holds no PNG.
QIcon bundledIcon(const QString &path);

// The theme's icon `name`, or else the bundled PNG at `fallback`, which is
// read only when the theme lacks the icon (as QIcon::fromTheme decides).
QIcon themedIcon(const QString &name, const QString &fallback);
