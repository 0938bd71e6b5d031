// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The manager's own texts are gettext message ids of the domain "safedesk"
// (bound at start-up). xgettext extracts every gtr("...") call.
QString gtr(const char *msgid);

// Marks a message id kept in a table for a later gtr() call, so that
// xgettext still extracts it.
constexpr const char *gtrNoop(const char *msgid)
{
    return msgid;
}
