// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// Kept in the exported interface for the desktop's file manager, which knows
// the type; the library itself never builds one and it has no behaviour.
class LoriatBoxCreateDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LoriatBoxCreateDialog(QWidget *parent = nullptr);
    ~LoriatBoxCreateDialog() override;
};
