// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

// The title row of the main window and the manager's dialogs. Owners reach
// the buttons directly to connect them, hide them or attach a menu.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setIcon(const QIcon &icon);

    QPushButton *iconButton() const { return m_iconBtn; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *closeButton() const { return m_closeBtn; }
    QToolButton *minimizeButton() const { return m_minimizeBtn; }
    QToolButton *menuButton() const { return m_menuBtn; }
    QToolButton *returnButton() const { return m_returnBtn; }

private:
    QPushButton *m_iconBtn;
    QLabel *m_titleLabel;
    QToolButton *m_closeBtn;
    QToolButton *m_minimizeBtn;
    QToolButton *m_menuBtn;
    QToolButton *m_returnBtn;
};
