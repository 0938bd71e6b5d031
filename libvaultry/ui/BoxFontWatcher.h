// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QGSettings;
class QLabel;
class QPushButton;

// Relays the desktop style's change notifications ("org.tevu.style") to a
// dialog, which re-elides its texts when the key is "systemFontSize", and
// sets texts elided at the right to a fixed width with the full text as
// tool tip. A hidden helper widget: parent it to the dialog.
class BoxFontWatcher : public QWidget
{
    Q_OBJECT
public:
    explicit BoxFontWatcher(QWidget *parent = nullptr);

    // Width in pixels, measured in the application's default font.
    void set_lableText(QLabel *label, const QString &text, const int &width);
    void set_buttonText(QPushButton *button, const QString &text, const int &width);

    static QString elided(const QString &text, int width);

Q_SIGNALS:
    void change_fontSize(QString fontmessgae);

private:
    QGSettings *m_pSettings = nullptr;
};
