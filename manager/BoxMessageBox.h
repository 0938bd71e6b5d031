// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlatDropWidget.h"
#include "Watcher.h"

class QLabel;
class QPushButton;
class TitleBar;

// The manager's modal prompt: 0 "Prompt", 1 "Ask" (with "Cancel"),
// 2 "Warning", anything else "Complete". Deletes itself when closed.
class BoxMessageBox : public FlatDropWidget, public Watcher
{
    Q_OBJECT
public:
    explicit BoxMessageBox(QWidget *parent = nullptr);

    // Fills in the type and the text, then runs the box modally. Returns the
    // dialog result (Accepted for "Confirm"); the box is gone afterwards.
    int showMessage(int type, const QString &text);

    // Fills in the type and the text without running the box.
    void setMessage(int type, const QString &text);

public Q_SLOTS:
    void slot_okBtnClicked();

private:
    TitleBar *m_titleBar;
    QLabel *m_iconLabel;
    QLabel *m_textLabel;
    QPushButton *m_okBtn;
    QPushButton *m_cancelBtn;
};
