// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Operation.h"

#include <QStringList>

namespace Box {

// Locks an encrypted box, after the programs using it are dealt with: the
// windows titled with the box's name are asked to close, then the user
// confirms (or, while files are held open, chooses to end their programs).
//
// Results: eDone (0) when locked, and also when the user declined the plain
// warning (the owner's reload then shows the box still unlocked); eFailed (-1) when nothing could be done or locking failed;
// eCancelled (-2) when the user cancelled the list of held files; 1 when
// locked but running manager windows could not be told.
class CLockBoxOprInLoriat : public COperation
{
public:
    enum EResult {
        eDone = 0,
        eFailed = -1,
        eCancelled = -2,
    };

    explicit CLockBoxOprInLoriat(QWidget *parent);
    ~CLockBoxOprInLoriat() override;

    int exec_operation() override;

    // Fills m_windowIds with the X windows titled exactly with the box's
    // name. Without the window tool the list stays empty.
    void get_boxwindow_id();
    // Keeps only the ids whose window title equals the box's name.
    void boxwindow_filter();
    // Asks each window in m_windowIds to close, as its close button would.
    void close_boxwindow();

protected:
    QStringList m_windowIds;

private:
    int lock_box(bool kistsm);
};

} // namespace Box
