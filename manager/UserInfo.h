// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Login name of the user running the program: $USERNAME when set, else the
// password database's name for the effective uid, else "User".
QString currentUserName();

// "/root" for root, otherwise "/home/" + currentUserName(), whether or not
// that directory exists.
QString userHomePath();
