// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlatDropWidget.h"

// Adds nothing to QDialog; the parent is passed straight through.
FlatDropWidget::FlatDropWidget(QWidget *parent)
    : QDialog(parent)
{
}
