// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

// Common base of the manager's own dialogs.
class FlatDropWidget : public QDialog
{
    Q_OBJECT
public:
    explicit FlatDropWidget(QWidget *parent = nullptr);
};
