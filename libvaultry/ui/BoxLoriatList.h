// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"

#include <QListWidget>
#include <QString>

// The files programs hold open inside one box, as wardend reports them, one
// row each. Office lock files (names starting with ".~") are left out: they
// vanish with the document that made them.
class BoxLoriatList : public QListWidget
{
    Q_OBJECT
public:
    BoxLoriatList(QWidget *parent, const QString &boxName);
    ~BoxLoriatList() override;

    // Asks the daemon again. Rows are rebuilt only when the answer differs
    // from what is shown, so a user scrolling the list keeps their place.
    // No box record or no answer from the daemon leaves the list empty.
    void reload_boxList();
    int get_listCount() const;
    // Removes every row and forgets the records.
    void clear_listWidget();
    // The command name of process `pid` into `name`, which must hold at least
    // 1024 bytes; left unchanged when the process cannot be read.
    static void getNameByPid(int pid, char *name);

    // The box directory as wardend compares it: with symlinks resolved, so
    // that a home reached through a symlink still matches the open files.
    // A path that does not resolve is given back unchanged.
    static QString resolvedPath(const QString &boxPath);

    // The records currently shown, in the daemon's order.
    const CBoxFileList &shownFiles() const { return m_fileList; }

private:
    void init_ui();
    void showFiles(const CBoxFileList &files);

    QString m_boxName;
    CBoxFileList m_fileList;
};
