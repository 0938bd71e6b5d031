// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

// A two-part switch: "Set by password" on the left, "Set by secret key" on
// the right. Checked means the left half is selected. Only a press on the
// unselected half changes it, so a click never deselects both.
class ModuleSwitchButton : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleSwitchButton(QWidget *parent = nullptr);

    // Changes the state without emitting checkedChanged().
    void setChecked(bool checked);
    bool isChecked() const { return m_bChecked; }

    QString leftText() const { return m_strLeftText; }
    QString rightText() const { return m_strRightText; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_bChecked = false;
    QColor m_bgColor;
    QColor m_checkedColor = QColor(QStringLiteral("#3F90FA"));
    QColor m_checkedTextColor = QColor(QStringLiteral("#FFFFFF"));
    QColor m_textColor = QColor(QStringLiteral("#595959"));
    QString m_strLeftText;
    QString m_strRightText;
    int m_nRadius = 6;
};
