// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

// Shown once per user, after the first encrypted box made the global key:
// asks the user to keep a key file, then saves the key into a file the user
// picks. Everything happens within the constructor; the object itself is
// never shown.
//
// The save dialog comes back until the key is written: after a cancel (the
// preselected "box-key.txt" in the home folder is used then), a path with
// characters outside "^[一-龥a-zA-Z0-9_/.-]+$", a folder the user cannot
// write, or a failed write, each with a critical message, and after a
// selection that names no file.
class FirstCreatBoxMessageBox : public QMessageBox
{
    Q_OBJECT
public:
    FirstCreatBoxMessageBox(QWidget *parent, const QString &key);
    ~FirstCreatBoxMessageBox() override;

    void save_KeyFile(QWidget *parent);
    // Centres `child` on `parent`; does nothing when either is null.
    void moveToWidgetCenter(QWidget *parent, QWidget *child);

private:
    enum ESaveStep { eSaveDone, eSaveAgain };
    ESaveStep save_once(QWidget *parent);
    void show_critical(QWidget *parent, const QString &text);

    QString m_strKey;
};
