// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxListReader.h"

#include <QAbstractTableModel>

class WatchSystemTime;

// The boxes as a three-column table: name, encrypted, time.
//
// sort() treats Qt's ascending order as "descending text" and vice versa:
// the table starts with the time column "ascending", which must show the
// newest box first.
class BoxTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit BoxTableModel(QObject *parent = nullptr);
    ~BoxTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Reads the list again and formats the times the way the desktop's date
    // and time settings ask. A failing read keeps the rows.
    void reload();

    BoxItem itemAt(int row) const;
    int count() const;
    int rowOfPath(const BoxItem &item) const;
    int rowOfItem(const QString &extra, const QString &name) const;

    // Reports changes of the desktop's time settings (updateStatus).
    WatchSystemTime *timeWatcher() const { return m_timeWatcher; }

private:
    BoxListReader m_reader;
    WatchSystemTime *m_timeWatcher;
};
