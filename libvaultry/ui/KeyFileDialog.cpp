// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyFileDialog.h"

#include "VaultryLogging.h"

#include <QDebug>
#include <QDir>
#include <QFileSystemWatcher>

namespace {
// Name of a folder under the media directory that mediaUrls leaves out, compared against each
// folder's own name, never its path.
const QString SkippedMedia = QStringLiteral("2691-6AB8");
}

KeyFileDialog::KeyFileDialog(QWidget *parent)
    : QFileDialog(parent, tr("save key file"))
{
    // The platform's dialog would bring its own sidebar and labels.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptSave);
    // The labels are replaced only when LANGUAGE does not contain zh_CN; an unset LANGUAGE reads
    // as empty, so they are replaced then too.
    if (!keepsOwnLabels()) {
        setLabelText(QFileDialog::FileName, tr("FileName(N):"));
        setLabelText(QFileDialog::FileType, tr("FileType:"));
        setLabelText(QFileDialog::Accept, tr("Save(S)"));
        setLabelText(QFileDialog::Reject, tr("Cancel"));
    }
    setDirectory(QDir::homePath());
    selectFile(QStringLiteral("box-key.txt"));
    setNameFilters({tr("key file(*.txt)")});

    // The watcher is a child of the dialog and is destroyed with it. It watches the media
    // directory itself, so a mount folder appearing or disappearing there fires directoryChanged.
    m_pMediaWatcher = new QFileSystemWatcher(this);
    const QString media = mediaDirectory();
    // When the media directory does not exist, nothing is watched and the sidebar keeps only the
    // home folder. A failed addPath is only logged.
    if (QFileInfo(media).isDir() && !m_pMediaWatcher->addPath(media))
        qCDebug(lcUi).noquote() << "cannot watch" << media << "for new media";
    connect(m_pMediaWatcher, &QFileSystemWatcher::directoryChanged, this,
            &KeyFileDialog::slot_refreshSidebar);
    // The initial fill: the watcher reports only later changes.
    slot_refreshSidebar();

    setOption(QFileDialog::ReadOnly);
}

QString KeyFileDialog::mediaDirectory()
{
    // section(-1) keeps the text after the last '/': "/home/alice" gives "alice", so the result is
    // "/media/alice/".
    const QString user = QDir::homePath().section(QLatin1Char('/'), -1);
    return QLatin1String("/media/") + user + QLatin1Char('/');
}

QList<QUrl> KeyFileDialog::mediaUrls(const QString &mediaDir)
{
    QList<QUrl> urls;
    // QDir sorts by name by default. A missing directory yields an empty list, and the result is
    // then empty.
    const QFileInfoList dirs = QDir(mediaDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The cap counts folders examined, not URLs kept. If the skipped folder is among the first
    // eight, at most seven URLs are returned.
    for (int i = 0; i < dirs.size() && i < MaxMediaEntries; ++i) {
        if (dirs.at(i).fileName() == SkippedMedia)
            continue;
        // fromLocalFile, not "file://" + path: a folder name with "#" or "?"
        // must stay part of the path.
        urls << QUrl::fromLocalFile(dirs.at(i).absoluteFilePath());
    }
    return urls;
}

// Case-insensitive substring test: "zh_cn:en_US" matches, and an unset variable gives an empty
// string and false.
bool KeyFileDialog::keepsOwnLabels()
{
    return QString::fromLocal8Bit(qgetenv("LANGUAGE")).contains(QLatin1String("zh_CN"),
                                                                 Qt::CaseInsensitive);
}

void KeyFileDialog::slot_refreshSidebar()
{
    QList<QUrl> urls {QUrl::fromLocalFile(QDir::homePath())};
    urls << mediaUrls(mediaDirectory());
    // The whole list is rebuilt on each change, with home always first. setSidebarUrls replaces
    // the previous sidebar.
    setSidebarUrls(urls);
    update();
}
