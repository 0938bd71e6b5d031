// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

class QLabel;

// A read-only-looking field with an arrow at its right end that expands or
// collapses something below it: every left-button press on it toggles the
// state and reports it with enabled_Signal(expanded).
class TabLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TabLineEdit(QWidget *parent = nullptr);

    bool isExpanded() const { return m_bExpanded; }
    QLabel *arrowLabel() const { return m_pArrowLabel; }

Q_SIGNALS:
    void enabled_Signal(bool status);
    // Kept for callers' sake; never emitted.
    void mouse_Clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showArrow();

    QLabel *m_pArrowLabel = nullptr;
    bool m_bExpanded = false;
};
