// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

// The one type every modal box dialog of the library shares, so that callers
// and the file manager can hold any of them alike. It adds no behaviour.
class BoxDropDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BoxDropDialog(QWidget *parent = nullptr);
    ~BoxDropDialog() override;
};
