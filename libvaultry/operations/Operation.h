// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>

class QWidget;

namespace Box {

// One user action on a box: its dialogs, its engine calls, its result.
// Owners (safedesk and the desktop's file manager) get one from
// COperationFactory, set m_boxName and any properties, call exec_operation()
// once, act on the result and delete it.
class COperation
{
public:
    enum EProperty {
        ePropNewName = 0,   // the new name, for renaming from the file manager
        ePropUseKistSM = 1, // exactly "True" selects the kistsm back end
    };

    explicit COperation(QWidget *parent);
    virtual ~COperation();

    // The results the owners read; each operation documents its others and
    // what these mean for it.
    enum EResult {
        eDone = 0,
        eFailed = -1,
        eCancelled = -2,
    };

    // 0 always means done; each operation documents its other results.
    virtual int exec_operation() = 0;

    // A key never set gives an empty text.
    void get_property(int key, QString &value);
    void set_property(int key, const QString &value);

    // Centres `widget` on `parent`; does nothing when either is null.
    static void moveToWidgetCenter(QWidget *parent, QWidget *widget);

protected:
    // Whether the owner asked for the kistsm back end.
    bool get_kistSMFlag();

    QWidget *m_parent;

public:
    QString m_boxName;

protected:
    QMap<int, QString> m_properties;
};

} // namespace Box
