// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>
#include <QList>
#include <QUrl>

class QFileSystemWatcher;

// The save dialog for the global-key file: "box-key.txt" in the home folder
// preselected, "*.txt" as the only filter, no creating, renaming or deleting
// of files, and a sidebar of the home folder followed by the removable media
// mounted under /media/<user>/. The sidebar follows media coming and going
// while the dialog is open.
//
// Always Qt's own dialog, never the platform's, so that the sidebar and the
// labels are what is described here.
class KeyFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    enum { MaxMediaEntries = 8 };

    explicit KeyFileDialog(QWidget *parent = nullptr);

    // "/media/" + the last section of the home path + "/".
    static QString mediaDirectory();
    // Of the first MaxMediaEntries folders of `mediaDir` in name order, all
    // but "2691-6AB8" (the recovery partition, never a place for the key).
    static QList<QUrl> mediaUrls(const QString &mediaDir);
    // Whether LANGUAGE asks for Simplified Chinese; the dialog then keeps
    // Qt's own, translated labels.
    static bool keepsOwnLabels();

private Q_SLOTS:
    void slot_refreshSidebar();

private:
    QFileSystemWatcher *m_pMediaWatcher = nullptr;
};
