// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

// A throwaway HOME for one test function: the box library keeps boxes and
// the global key under HOME and XDG_DATA_HOME, so whatever one function made
// never reaches the next. The folder is named "home", as a login's is.
class ScratchHome
{
public:
    // Creates the folder and points HOME and XDG_DATA_HOME into it.
    ScratchHome();

    bool isValid() const { return m_valid; }
    QString path() const;
    QString filePath(const QString &relative) const;
    // The folder holding the home folder, for files outside it.
    QString outsidePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
