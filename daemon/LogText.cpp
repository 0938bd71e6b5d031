// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogText.h"

namespace {
// Counted in UTF-16 code units, not characters on screen.
constexpr int kMaxShown = 200;
}

QString escape_logText(const QString &text)
{
    QString out;
    const int shown = qMin(text.size(), kMaxShown);
    out.reserve(shown + 16);
    for (int i = 0; i < shown; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (u == '\\') {
            out += QLatin1String("\\\\");
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029 ||
                   c.category() == QChar::Other_Format) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    if (text.size() > shown)
        out += QStringLiteral("...(%1 characters)").arg(text.size());
    return out;
}
