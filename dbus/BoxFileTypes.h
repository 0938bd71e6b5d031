// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"
#include "SFileRules.h"

// Registers BoxFileItem, CBoxFileList and SFileRules, in that order, each as a
// Qt meta-type under its own name and then for D-Bus marshalling. Both ends
// of the interface call it; repeating it is harmless.
void register_boxFileTypes();
