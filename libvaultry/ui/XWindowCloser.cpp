// SPDX-License-Identifier: GPL-3.0-or-later
#include "XWindowCloser.h"

#include "VaultryLogging.h"

#include <QDebug>
#include <QX11Info>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Xlib's handler takes no user pointer, so the code is kept here. Only the most recent error
// survives, and only XErrorTrap's constructor resets it to 0.
int g_xError = 0;

int recordXError(Display *, XErrorEvent *event)
{
    // The code is recorded instead of aborting. The previous handler never sees errors raised
    // while the trap is in place.
    g_xError = event->error_code;
    return 0;
}

// Window ids come from another program; the window may be gone by now. Its
// errors must be seen here, not end the process in Xlib's default handler.
class XErrorTrap
{
public:
    explicit XErrorTrap(Display *display)
        : m_display(display)
    {
        // Syncing first makes errors from earlier requests reach the old handler, not this trap.
        XSync(m_display, False);
        g_xError = 0;
        m_previous = XSetErrorHandler(recordXError);
    }
    ~XErrorTrap()
    {
        // Syncing before restoring makes errors from requests made under the trap still land in
        // recordXError.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    int error()
    {
        // Errors arrive asynchronously, so the sync lets every request sent so far report before
        // the code is read. The code is not reset, so once an error is seen, every later call
        // returns it.
        XSync(m_display, False);
        return g_xError;
    }

private:
    Display *m_display;
    XErrorHandler m_previous;
};

bool windowTakesDelete(Display *display, Window window, Atom deleteWindow)
{
    Atom *protocols = nullptr;
    int count = 0;
    // Both a missing window and a window without WM_PROTOCOLS return false here. The caller then
    // uses trap.error() to tell the two apart.
    if (!XGetWMProtocols(display, window, &protocols, &count))
        return false;
    bool takes = false;
    for (int i = 0; i < count; ++i)
        takes = takes || protocols[i] == deleteWindow;
    XFree(protocols);
    return takes;
}

bool managerClosesWindows(Display *display, Atom netCloseWindow)
{
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // At most 4096 atoms of the root window's _NET_SUPPORTED list are read. Any atoms past that
    // are not checked.
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &after, &data) != Success || !data)
        return false;
    bool closes = false;
    if (type == XA_ATOM && format == 32) {
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i)
            closes = closes || atoms[i] == netCloseWindow;
    }
    XFree(data);
    return closes;
}

} // namespace

bool XWindowCloser::request_close(unsigned long windowId)
{
    if (!QX11Info::isPlatformX11() || !QX11Info::display()) {
        qCWarning(lcUi) << "not closing window" << windowId << "- not on an X11 display";
        return false;
    }
    Display *display = QX11Info::display();
    const Window window = windowId;
    XErrorTrap trap(display);

    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Atom netCloseWindow = XInternAtom(display, "_NET_CLOSE_WINDOW", False);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    Window target = window;
    long mask = NoEventMask;
    // The window's own close protocol is tried before asking the window manager.
    if (windowTakesDelete(display, window, deleteWindow)) {
        // What a window manager sends when the close button is pressed.
        event.xclient.message_type = protocols;
        // data.l[0] names the protocol, here WM_DELETE_WINDOW, that the message asks for.
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
    } else if (trap.error() == 0 && managerClosesWindows(display, netCloseWindow)) {
        // The window takes no close request itself; its window manager
        // decides, as it does for the close button.
        event.xclient.message_type = netCloseWindow;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2; // on behalf of the user
        // The message goes to the root window with the substructure masks, where the window
        // manager listens. event.xclient.window still names the window to close.
        target = DefaultRootWindow(display);
        mask = SubstructureRedirectMask | SubstructureNotifyMask;
    } else {
        // trap.error() cannot be nonzero on the managerClosesWindows path, because that branch is
        // only taken when it was 0. So a nonzero code here means the window vanished.
        if (trap.error() != 0)
            qCWarning(lcUi) << "not closing window" << windowId << "- it is gone (X error" << trap.error() << ")";
        else
            qCWarning(lcUi) << "not closing window" << windowId << "- it takes no close request";
        return false;
    }
    // With propagate set to False, only clients that selected the mask on the target receive the
    // event.
    XSendEvent(display, target, False, mask, &event);
    // This syncs, so an error caused by XSendEvent, such as a window destroyed meanwhile, is seen
    // before returning true.
    const int error = trap.error();
    if (error != 0) {
        qCWarning(lcUi) << "close request for window" << windowId << "failed: X error" << error;
        return false;
    }
    return true;
}
