// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoriatBoxCreateDialog.h"

// Builds an empty widget with no children, layout or behaviour.
LoriatBoxCreateDialog::LoriatBoxCreateDialog(QWidget *parent)
    : QWidget(parent)
{
}

LoriatBoxCreateDialog::~LoriatBoxCreateDialog() = default;
