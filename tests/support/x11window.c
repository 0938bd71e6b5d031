// SPDX-License-Identifier: GPL-3.0-or-later
// Fixture X11 client for the window-closing tests: maps one window with the
// given title, says "ready <window id>" on stdout, and exits 0 once it is
// asked to close (WM_DELETE_WINDOW), as a well-behaved program does. A window
// destroyed under it does not end it.
//   safedesk-x11window TITLE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s TITLE\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const char *title = argv[1];
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 120, 80, 0, 0, 0);
    XStoreName(display, window, title);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    (const unsigned char *)title, (int)strlen(title));
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            printf("ready %lu\n", (unsigned long)window);
            fflush(stdout);
        } else if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == deleteWindow) {
            printf("closing\n");
            fflush(stdout);
            XDestroyWindow(display, window);
            XCloseDisplay(display);
            return 0;
        }
    }
}
