// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFilterModel.h"

// Filters on the name column ignoring case and forwards sort() to the source model, adding no
// ordering of its own.
BoxFilterModel::BoxFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setFilterKeyColumn(0);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void BoxFilterModel::sort(int column, Qt::SortOrder order)
{
    if (sourceModel())
        sourceModel()->sort(column, order);
}
