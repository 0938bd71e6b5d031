// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// The eye icon of PswLineEdit: a label that reports left-button presses.
class EyeClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit EyeClickLabel(QWidget *parent = nullptr);

Q_SIGNALS:
    void click_StatusSignal();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
