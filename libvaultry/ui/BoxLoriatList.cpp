// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxLoriatList.h"

#include "Engine.h"
#include "FileStatusAction.h"

#include <QFileInfo>
#include <QScrollBar>

#include <cstdio>

namespace {

// Lock files of office programs: they belong to a document that is listed
// itself, and they vanish with it.
bool isOfficeLockFile(const BoxFileItem &item)
{
    const QString &path = item.strFilePath;
    return path.midRef(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1String(".~"));
}

bool sameFiles(const CBoxFileList &a, const CBoxFileList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).strFilePath != b.at(i).strFilePath || a.at(i).strDisplayPath != b.at(i).strDisplayPath)
            return false;
    }
    return true;
}

} // namespace

BoxLoriatList::BoxLoriatList(QWidget *parent, const QString &boxName)
    : QListWidget(parent)
    , m_boxName(boxName)
{
    init_ui();
}

BoxLoriatList::~BoxLoriatList() = default;

void BoxLoriatList::init_ui()
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(4, 0, 0, 0);
    verticalScrollBar()->setContentsMargins(0, 0, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is as wide as the list, so none can sit beside another.
    setWrapping(false);
    setFlow(QListView::TopToBottom);
    // Rows of a report, not icons to arrange: nothing to drag or edit.
    setMovement(QListView::Static);
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Thousands of rows are laid out a batch per event-loop pass, so a long
    // list never holds up the dialog's input in one piece.
    setLayoutMode(QListView::Batched);
    reload_boxList();
}

void BoxLoriatList::reload_boxList()
{
    Box::CEngine *engine = Box::CEngine::getInstance();
    Box::SBoxItem box;
    if (!engine || engine->get_boxInfoByName(m_boxName, box) != 0) {
        clear_listWidget();
        return;
    }
    CBoxFileList answer;
    if (get_fileOpenList(resolvedPath(box.strPath), answer) == -1) {
        clear_listWidget();
        return;
    }
    CBoxFileList kept;
    kept.reserve(answer.size());
    for (const BoxFileItem &item : qAsConst(answer)) {
        if (!isOfficeLockFile(item))
            kept.append(item);
    }
    if (sameFiles(kept, m_fileList) && count() == m_fileList.size())
        return;
    showFiles(kept);
}

void BoxLoriatList::showFiles(const CBoxFileList &files)
{
    setUpdatesEnabled(false);
    clear_listWidget();
    m_fileList = files;
    for (const BoxFileItem &file : files) {
        auto *row = new QListWidgetItem(file.strDisplayPath);
        row->setToolTip(file.strDisplayPath);
        row->setSizeHint(QSize(226, 36));
        row->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        addItem(row);
    }
    setUpdatesEnabled(true);
}

QString BoxLoriatList::resolvedPath(const QString &boxPath)
{
    const QString canonical = QFileInfo(boxPath).canonicalFilePath();
    return canonical.isEmpty() ? boxPath : canonical;
}

int BoxLoriatList::get_listCount() const
{
    return m_fileList.size();
}

void BoxLoriatList::clear_listWidget()
{
    m_fileList.clear();
    clear();
}

void BoxLoriatList::getNameByPid(int pid, char *name)
{
    char path[1024];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE *status = std::fopen(path, "re");
    if (!status)
        return;
    char line[1024];
    if (std::fgets(line, sizeof line, status)) {
        // "Name:\t<command>"; the command is at most 15 bytes (TASK_COMM_LEN),
        // far below the caller's buffer.
        std::sscanf(line, "%*s %1023s", name);
    }
    std::fclose(status);
}
