// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxDropDialog.h"

// Only hands the parent to QDialog; nothing else is set up.
BoxDropDialog::BoxDropDialog(QWidget *parent)
    : QDialog(parent)
{
}

BoxDropDialog::~BoxDropDialog() = default;
