// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Watcher.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The welcome page shown while the user has no box.
class BoxBlankPage : public QWidget, public Watcher
{
    Q_OBJECT
public:
    explicit BoxBlankPage(QWidget *parent = nullptr);

Q_SIGNALS:
    void signal_newBtnClicked(bool checked);
    void signal_delBtnClicked(bool checked);
    void signal_lockedBtnClicked(bool checked);
    void signal_sharedBtnClicked(bool checked);

public Q_SLOTS:
    // Leaves only the welcome area: with no box there is nothing to delete.
    void slot_firstBlankPage(bool state);

private:
    QLabel *m_title;
    QPushButton *m_newBtn;
    QPushButton *m_deleteBtn;
    QPushButton *m_lockBtn;
};
