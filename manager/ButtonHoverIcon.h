// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>

class QAbstractButton;

// Shows another icon on a button while the pointer is over it. With
// `onlyWhenEnabled` a disabled button keeps its normal icon, so it does not
// look clickable. Both icons are PNGs of the resource bundle.
class ButtonHoverIcon : public QObject
{
    Q_OBJECT
public:
    ButtonHoverIcon(QAbstractButton *button, const QString &normal, const QString &hover, bool onlyWhenEnabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *m_button;
    QIcon m_normal;
    QIcon m_hover;
    bool m_onlyWhenEnabled;
};
