// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// The Motif window-manager hints as the "_MOTIF_WM_HINTS" property carries
// them: five 32-bit items on the wire, longs on the client side.
struct MotifWmHints
{
    unsigned long flags = 0;       // 1 functions given, 2 decorations given
    unsigned long functions = 0;   // 1 all
    unsigned long decorations = 0; // 2 border only
    long input_mode = 0;
    unsigned long status = 0;
};

// Corner radii for "_UNITY_GTK_BORDER_RADIUS", in the property's order.
struct UnityCorners
{
    unsigned long topLeft = 0;
    unsigned long topRight = 0;
    unsigned long bottomLeft = 0;
    unsigned long bottomRight = 0;
};

// Reads and writes the window properties the desktop's window manager looks
// at. Every `int` argument is an X window id (QWidget::winId()).
//
// The atoms only exist under an X11 display; on any other platform every
// setter does nothing and every reader gives zeros or false, so callers need
// no platform checks of their own.
class XAtomHelper : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance, created on first use. Call it after the
    // QApplication exists: the atoms are interned from Qt's X connection.
    static XAtomHelper *getInstance();

    bool isFrameLessWindow(int winId);
    bool isWindowDecorateBorderOnly(int winId);
    bool isWindowMotifHintDecorateBorderOnly(const MotifWmHints &hint);

    bool isTevuCsdSupported();
    bool isTevuDecorationWindow(int winId);

    UnityCorners getWindowBorderRadius(int winId);
    void setWindowBorderRadius(int winId, const UnityCorners &data);
    void setWindowBorderRadius(int winId, int topLeft, int topRight, int bottomLeft, int bottomRight);

    void setTevuDecoraiontHint(int winId, bool set = true);

    void setWindowMotifHint(int winId, const MotifWmHints &hints);
    MotifWmHints getWindowMotifHint(int winId);

    // What every Safedesk window carries: the desktop's decoration hint and
    // Motif hints for all functions and a border only (flags 3, functions 1,
    // decorations 2), since our own title bar replaces the frame. Does
    // nothing for a null window or off X11.
    void setStandardWindowHints(QWidget *window);

    // Client-side decorations are not offered; these only keep the interface.
    void registerTevuCsdNetWmSupportAtom();
    void unregisterTevuCsdNetWmSupportAtom();

private:
    explicit XAtomHelper(QObject *parent = nullptr);

    unsigned long m_motifWMHintsAtom = 0;
    unsigned long m_unityBorderRadiusAtom = 0;
    unsigned long m_tevuDecorationAtom = 0;
};
