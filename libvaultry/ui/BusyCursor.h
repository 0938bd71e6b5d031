// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shows the busy cursor over the whole application for as long as it
// lives. Put one around every engine call made from a dialog or a window:
// locking or unlocking a large box takes seconds, and a window that stops
// redrawing without a sign of life looks hung. Nested ones are fine: the
// cursor comes back when the outermost ends.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_shown;
};
