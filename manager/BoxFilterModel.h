// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSortFilterProxyModel>

// The table's rows whose box name contains the search text (case ignored).
// Sorting stays the source model's own: the proxy passes sort() on and
// keeps the source order, so the header behaves as it does without a search.
class BoxFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit BoxFilterModel(QObject *parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
};
