// SPDX-License-Identifier: GPL-3.0-or-later
#include "XAtomHelper.h"

#include "VaultryLogging.h"

#include <QDebug>
#include <QVector>
#include <QWidget>
#include <QX11Info>

// Xlib defines macros (Bool, Status, None, ...) that clash with Qt names, so
// it comes after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Going through unsigned int stops a large id from sign-extending into a 64-bit Window. For
// example, an int of -1 becomes 0xFFFFFFFF, not 0xFFFFFFFFFFFFFFFF.
Window toWindow(int winId)
{
    // Window ids are 32-bit; the int only carries them.
    return static_cast<Window>(static_cast<unsigned int>(winId));
}

// Reads up to `maxItems` 32-bit items of `property`. Returns false when the
// property is missing, unreadable or of another type than `expectedType`
// (AnyPropertyType accepts any); `type` and `items` are filled on success.
bool readProperty(Atom property, int winId, Atom expectedType, long maxItems,
                  QVector<long> &items, Atom *type = nullptr)
{
    Display *display = QX11Info::display();
    // A zero atom means it was never interned, because the platform is not X11 or there is no
    // display. In that case nothing is read.
    if (!display || !property)
        return false;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    unsigned char *data = nullptr;
    // The offset 0 and the length maxItems count 32-bit units. Passing False leaves the property
    // on the window.
    const int rc = XGetWindowProperty(display, toWindow(winId), property, 0, maxItems, False,
                                      expectedType, &actualType, &format, &count, &bytesAfter, &data);
    // Data may have been allocated even when the call fails, so it is freed before returning.
    if (rc != Success) {
        qCWarning(lcUi) << "XGetWindowProperty failed on window" << winId << "with status" << rc;
        if (data)
            XFree(data);
        return false;
    }
    bool ok = false;
    // An actual type of 0 (None) means the property does not exist. The format must be 32 because
    // the items are read as longs below.
    if (data && format == 32 && actualType != 0
        && (expectedType == AnyPropertyType || actualType == expectedType)) {
        // Format-32 data comes back as an array of longs, whatever their size.
        const long *values = reinterpret_cast<const long *>(data);
        // The count is capped at maxItems, so `items` never holds more than was asked for.
        items = QVector<long>(values, values + qMin<unsigned long>(count, maxItems));
        if (type)
            *type = actualType;
        ok = true;
    }
    // The data is freed on every path. `items` already holds its own copy.
    if (data)
        XFree(data);
    return ok;
}

void writeProperty(Atom property, Atom type, int winId, const long *items, int count)
{
    Display *display = QX11Info::display();
    if (!display || !property)
        return;
    // PropModeReplace overwrites the whole property. `count` is the number of 32-bit items.
    XChangeProperty(display, toWindow(winId), property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(items), count);
    // The window manager should see the hint before the window maps.
    XFlush(display);
}

} // namespace

XAtomHelper *XAtomHelper::getInstance()
{
    static XAtomHelper *instance = new XAtomHelper;
    return instance;
}

XAtomHelper::XAtomHelper(QObject *parent)
    : QObject(parent)
{
    // Off X11 all three atoms stay zero, and every method below checks for that.
    if (!QX11Info::isPlatformX11())
        return;
    Display *display = QX11Info::display();
    if (!display) {
        qCWarning(lcUi) << "XAtomHelper: X11 platform without an Xlib display; window hints disabled";
        return;
    }
    // Passing False for only_if_exists creates the atom if the server does not know it yet, so the
    // setters always have an atom to write with.
    m_motifWMHintsAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    m_unityBorderRadiusAtom = XInternAtom(display, "_UNITY_GTK_BORDER_RADIUS", False);
    m_tevuDecorationAtom = XInternAtom(display, "_KWIN_TEVU_DECORAION", False);
}

bool XAtomHelper::isFrameLessWindow(int winId)
{
    // This is an equality test, not a bit test. The flags 3 that setStandardWindowHints() writes
    // make this false.
    const MotifWmHints hints = getWindowMotifHint(winId);
    return hints.flags == 2 && hints.functions == 1;
}

bool XAtomHelper::isWindowDecorateBorderOnly(int winId)
{
    return isWindowMotifHintDecorateBorderOnly(getWindowMotifHint(winId));
}

bool XAtomHelper::isWindowMotifHintDecorateBorderOnly(const MotifWmHints &hint)
{
    // The decorations bit must be set, but flags must not be exactly 2. For example, flags 3 with
    // decorations 2 gives true, while flags 2 with decorations 2 gives false.
    return (hint.flags & 2) && hint.flags != 2 && hint.decorations == 2;
}

bool XAtomHelper::isTevuCsdSupported()
{
    return false;
}

bool XAtomHelper::isTevuDecorationWindow(int winId)
{
    if (!m_tevuDecorationAtom)
        return false;
    QVector<long> items;
    // The expected type is the atom itself, the same type the setter writes with. A property of
    // any other type therefore reads as not set.
    if (!readProperty(m_tevuDecorationAtom, winId, m_tevuDecorationAtom, 1, items))
        return false;
    // Any non-zero value counts as set.
    return items.size() == 1 && items.at(0) != 0;
}

UnityCorners XAtomHelper::getWindowBorderRadius(int winId)
{
    UnityCorners corners;
    QVector<long> items;
    // All four corners are read or none are. A property that is missing or short returns all
    // zeros.
    if (!m_unityBorderRadiusAtom
        || !readProperty(m_unityBorderRadiusAtom, winId, XA_CARDINAL, 4, items)
        || items.size() != 4)
        return corners;
    corners.topLeft = static_cast<unsigned long>(items.at(0));
    corners.topRight = static_cast<unsigned long>(items.at(1));
    corners.bottomLeft = static_cast<unsigned long>(items.at(2));
    corners.bottomRight = static_cast<unsigned long>(items.at(3));
    return corners;
}

void XAtomHelper::setWindowBorderRadius(int winId, const UnityCorners &data)
{
    if (!m_unityBorderRadiusAtom)
        return;
    // The corners are written in the same order that getWindowBorderRadius() reads them.
    const long items[4] = {long(data.topLeft), long(data.topRight), long(data.bottomLeft),
                           long(data.bottomRight)};
    writeProperty(m_unityBorderRadiusAtom, XA_CARDINAL, winId, items, 4);
}

void XAtomHelper::setWindowBorderRadius(int winId, int topLeft, int topRight, int bottomLeft,
                                        int bottomRight)
{
    UnityCorners corners;
    // A negative int becomes a large unsigned value here.
    corners.topLeft = static_cast<unsigned long>(topLeft);
    corners.topRight = static_cast<unsigned long>(topRight);
    corners.bottomLeft = static_cast<unsigned long>(bottomLeft);
    corners.bottomRight = static_cast<unsigned long>(bottomRight);
    setWindowBorderRadius(winId, corners);
}

void XAtomHelper::setTevuDecoraiontHint(int winId, bool set)
{
    if (!m_tevuDecorationAtom)
        return;
    const long value = set ? 1 : 0;
    // One item, 1 or 0, typed with the atom itself so that isTevuDecorationWindow() accepts it.
    writeProperty(m_tevuDecorationAtom, m_tevuDecorationAtom, winId, &value, 1);
}

void XAtomHelper::setWindowMotifHint(int winId, const MotifWmHints &hints)
{
    if (!m_motifWMHintsAtom)
        return;
    // The items follow the property's wire order: flags, functions, decorations, input_mode,
    // status.
    const long items[5] = {long(hints.flags), long(hints.functions), long(hints.decorations),
                           hints.input_mode, long(hints.status)};
    writeProperty(m_motifWMHintsAtom, m_motifWMHintsAtom, winId, items, 5);
}

MotifWmHints XAtomHelper::getWindowMotifHint(int winId)
{
    MotifWmHints hints;
    QVector<long> items;
    // AnyPropertyType is used so that hints written with another type by other programs are still
    // read.
    if (!m_motifWMHintsAtom
        || !readProperty(m_motifWMHintsAtom, winId, AnyPropertyType, 5, items))
        return hints;
    items.resize(5); // a shorter property leaves the rest zero
    hints.flags = static_cast<unsigned long>(items.at(0));
    hints.functions = static_cast<unsigned long>(items.at(1));
    hints.decorations = static_cast<unsigned long>(items.at(2));
    hints.input_mode = items.at(3);
    hints.status = static_cast<unsigned long>(items.at(4));
    return hints;
}

void XAtomHelper::registerTevuCsdNetWmSupportAtom()
{
}

void XAtomHelper::unregisterTevuCsdNetWmSupportAtom()
{
}

void XAtomHelper::setStandardWindowHints(QWidget *window)
{
    if (!window || !QX11Info::isPlatformX11())
        return;
    // Calling winId() creates the native window if it does not exist yet. That gives the hints a
    // window to land on before it is shown.
    const int id = int(window->winId());
    setTevuDecoraiontHint(id, true);
    MotifWmHints hints;
    // Flags 3 means both functions and decorations are given (1 | 2).
    hints.flags = 3;
    hints.functions = 1;
    hints.decorations = 2;
    hints.input_mode = 0;
    hints.status = 0;
    setWindowMotifHint(id, hints);
}
