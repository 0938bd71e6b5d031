// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxTableModel.h"

#include "Translation.h"
#include "WatchSystemTime.h"

#include <QMultiMap>

#include <algorithm>

namespace {
// Presents BoxListReader's items as a read-only table with name, encryption and time columns, and
// owns a WatchSystemTime that the destructor deletes. Every change to the rows, whether the first
// load, a sort or a reload, replaces the whole list inside a model reset, so views drop selections
// and persistent indexes instead of following moved rows. Lookups by row, by path, or by owner and
// name scan linearly and answer an empty BoxItem or -1 when nothing matches.
constexpr int LeftCentred = Qt::AlignLeft | Qt::AlignVCenter;
}

BoxTableModel::BoxTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_timeWatcher(new WatchSystemTime)
{
    beginResetModel();
    m_reader.load(0, 0, 0);
    endResetModel();
}

BoxTableModel::~BoxTableModel()
{
    delete m_timeWatcher;
}

int BoxTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_reader.items.size();
}

int BoxTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant BoxTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return LeftCentred;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return gtr("Name");
    case 1:
        return gtr("Encrypted");
    case 2:
        return gtr("Create time");
    default:
        return QVariant();
    }
}

QVariant BoxTableModel::data(const QModelIndex &index, int role) const
{
    // Columns past 2 pass this check and reach the branches that answer an empty QVariant.
    if (!index.isValid() || index.row() >= m_reader.items.size() || index.column() < 0)
        return QVariant();
    const BoxItem &item = m_reader.items.at(index.row());

    switch (role) {
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(item.stateIcon()) : QVariant();
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return item.strName;
        case 1:
            return item.nEncrypted ? gtr("Yes") : gtr("No");
        case 2:
            return item.strCreateTime;
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return LeftCentred;
    default:
        return QVariant();
    }
}

void BoxTableModel::sort(int column, Qt::SortOrder order)
{
    if (column == 3)
        return;

    // QMultiMap puts a later equal key before the earlier ones, so equal
    // texts keep their relative order once the list is walked backwards.
    QMultiMap<QString, int> byText;
    const int rows = m_reader.items.size();
    for (int row = 0; row < rows; ++row)
        byText.insert(data(index(row, column), Qt::DisplayRole).toString(), row);

    QList<BoxItem> sorted;
    sorted.reserve(rows);
    for (auto it = byText.cbegin(); it != byText.cend(); ++it)
        sorted.append(m_reader.items.at(it.value()));
    if (order == Qt::AscendingOrder)
        std::reverse(sorted.begin(), sorted.end());

    beginResetModel();
    m_reader.items = sorted;
    endResetModel();
}

void BoxTableModel::reload()
{
    m_reader.load(0, 0, 0);
    m_timeWatcher->watch_timeStatus();

    QList<BoxItem> formatted;
    formatted.reserve(m_reader.items.size());
    // The loop works on copies; whatever updateTime makes of them reaches the rows only through
    // formatted in the reset below.
    for (BoxItem item : qAsConst(m_reader.items)) {
        m_timeWatcher->updateTime(item.strPath, item.strCreateTime, item.nMounted);
        formatted.append(item);
    }

    beginResetModel();
    m_reader.items = formatted;
    endResetModel();
}

BoxItem BoxTableModel::itemAt(int row) const
{
    if (row < 0 || row >= m_reader.items.size())
        return BoxItem();
    return m_reader.items.at(row);
}

int BoxTableModel::count() const
{
    return m_reader.items.size();
}

// Matches on the path alone and returns the first such row.
int BoxTableModel::rowOfPath(const BoxItem &item) const
{
    for (int row = 0; row < m_reader.items.size(); ++row) {
        if (m_reader.items.at(row).strPath == item.strPath)
            return row;
    }
    return -1;
}

// Both the owner and the name must match; the first such row wins.
int BoxTableModel::rowOfItem(const QString &extra, const QString &name) const
{
    for (int row = 0; row < m_reader.items.size(); ++row) {
        const BoxItem &item = m_reader.items.at(row);
        if (item.strExtra == extra && item.strName == name)
            return row;
    }
    return -1;
}
