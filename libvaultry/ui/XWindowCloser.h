// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asks another program to close one of its X11 windows, the way the
// window's close button would: the program gets the request, may save, and
// ends cleanly. The window is never destroyed under its program.
class XWindowCloser
{
public:
    // True when the request was sent. Off X11, for a window that is gone, or
    // for one that takes no close requests (and no window manager to pass
    // the request to), nothing is sent and the cause is logged.
    static bool request_close(unsigned long windowId);
};
