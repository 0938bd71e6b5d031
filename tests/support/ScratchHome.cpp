// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScratchHome.h"

#include <QDir>
#include <QFile>

ScratchHome::ScratchHome()
{
    // m_valid is false if the temporary directory or its "home" subfolder could not be made, but
    // the environment is set either way.
    m_valid = m_dir.isValid() && QDir(m_dir.path()).mkdir(QStringLiteral("home"));
    const QByteArray home = QFile::encodeName(path());
    qputenv("HOME", home);
    // XDG_DATA_HOME follows HOME's own default layout, so code that reads either variable lands
    // inside the scratch folder.
    qputenv("XDG_DATA_HOME", home + "/.local/share");
}

QString ScratchHome::path() const
{
    return m_dir.filePath(QStringLiteral("home"));
}

QString ScratchHome::filePath(const QString &relative) const
{
    return path() + QLatin1Char('/') + relative;
}
