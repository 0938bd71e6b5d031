// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace odk {

// A two-state switch: a rounded track in the palette's highlight colour when
// on, with a knob at the on or off end. A mouse click, Space, Return or Enter
// toggles it and emits clicked(bool); setChecked() changes it silently.
class KSwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KSwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace odk
