// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QColor;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;

// The title bar every frameless box dialog puts at its top: logo, title and
// the return, menu, minimize and close buttons. It emits nothing itself; the
// owner connects the buttons it keeps visible and hides the others.
class CTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit CTitleBar(QWidget *parent = nullptr);

    QPushButton *get_closeBtn() const { return m_pCloseBtn; }
    QPushButton *get_minimizeBtn() const { return m_pMinimizeBtn; }
    QPushButton *get_menuBtn() const { return m_pMenuBtn; }
    QPushButton *get_returnBtn() const { return m_pReturnBtn; }
    QPushButton *get_m_pLogoBtn() const { return m_pLogoBtn; }

    // Shows the image at `path` in the icon label beside the logo button.
    void set_logoIcon(const QString &path);
    void set_closeIcon(const QString &path);
    // Hides the icon label and the title label.
    void hide_logo();
    // Shows `text` as the title; the font and colour arguments are accepted
    // for callers' sake but the bar keeps the desktop style's look.
    void set_logoLabel(const QString &text, int fontSize = 0, const QString &color = QString());
    // The bar keeps its palette background so it follows light and dark
    // styles; the colour is ignored.
    void set_backgroundColor(const QColor &color);

    void insert_userLayout(QLayout *layout, int index, int stretch = 0);
    void insert_userWidget(QWidget *widget, int index, int stretch = 0,
                           Qt::Alignment alignment = Qt::Alignment());

    QLabel *titleLabel() const { return m_pTitleLabel; }

private:
    QPushButton *makeWindowButton(const QString &toolTip, const QIcon &icon);

    QPushButton *m_pLogoBtn = nullptr;
    QLabel *m_pIconLabel = nullptr;
    QLabel *m_pTitleLabel = nullptr;
    QPushButton *m_pReturnBtn = nullptr;
    QPushButton *m_pMenuBtn = nullptr;
    QPushButton *m_pMinimizeBtn = nullptr;
    QPushButton *m_pCloseBtn = nullptr;
    QHBoxLayout *m_pLayout = nullptr;
};
