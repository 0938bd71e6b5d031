// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QGSettings;

// Formats file times the way the desktop's panel settings ask
// ("org.tevu.control-center.panel.plugins": "date" "cn"/"en", "hoursystem"
// 12/24). The format code is
//   1 "yyyy/MM/dd ap hh:mm:ss"   (cn, 12)     3 "yyyy-MM-dd ap hh:mm:ss"  (en, 12)
//   2 "yyyy/MM/dd hh:mm:ss"      (cn, 24)     4 "yyyy-MM-dd hh:mm:ss"     (en, 24)
// and keeps its last value for any other combination (4 at start).
// A hidden helper widget; without the schema it stays on the defaults.
class WatchSystemTime : public QWidget
{
    Q_OBJECT
public:
    explicit WatchSystemTime(QWidget *parent = nullptr);

    // Re-reads both keys and updates the format code. The first call also
    // starts emitting updateStatus() on changes of either key.
    void watch_timeStatus();
    int timeFormat() const { return m_nTimeFormat; }
    // The QDateTime format of `code`, or an empty string for an unknown code.
    static QString formatOf(int code);

    // Formats the modification time of `path` (`which` non-zero) or its
    // birth time into `text`. `text` is left as it was for an unknown format
    // code or a file whose time cannot be read.
    void updateTime(QString &path, QString &text, int which);
    // watch_timeStatus(), then updateTime().
    void initSystime(QString &path, QString &text, int which);

Q_SIGNALS:
    void updateStatus(QString key);

private:
    QGSettings *m_pSettings = nullptr;
    QString m_strDate;
    int m_nHourSystem = 24;
    int m_nTimeFormat = 4;
    bool m_bWatching = false;
};
