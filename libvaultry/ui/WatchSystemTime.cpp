// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchSystemTime.h"

#include "DesktopSettings.h"
#include "VaultryLogging.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <qgsettings.h>

namespace {
// The two key names are read from the panel schema. They are also compared against the key that
// QGSettings::changed reports, so each one must match the schema's spelling exactly.
const QString DateKey = QStringLiteral("date");
const QString HourSystemKey = QStringLiteral("hoursystem");
} // namespace

WatchSystemTime::WatchSystemTime(QWidget *parent)
    : QWidget(parent)
{
    // The widget is never shown. It only holds the settings and emits updateStatus().
    hide();
    m_pSettings = DesktopSettings::open(DesktopSettings::PanelSchema, this);
    m_strDate = DesktopSettings::value(m_pSettings, DateKey).toString();
    m_nHourSystem = DesktopSettings::value(m_pSettings, HourSystemKey).toInt();
    // The first call also connects the change signal. Later calls only re-read the two keys.
    watch_timeStatus();
}

void WatchSystemTime::watch_timeStatus()
{
    m_strDate = DesktopSettings::value(m_pSettings, DateKey).toString();
    m_nHourSystem = DesktopSettings::value(m_pSettings, HourSystemKey).toInt();
    const bool cn = m_strDate == QLatin1String("cn");
    const bool en = m_strDate == QLatin1String("en");
    // For example, "cn" with 24 gives 1 + 1 = 2, and "en" with 12 gives 3 + 0 = 3. Any other pair
    // leaves the previous code, for example an empty date when the schema could not be opened.
    if ((cn || en) && (m_nHourSystem == 12 || m_nHourSystem == 24))
        m_nTimeFormat = (cn ? 1 : 3) + (m_nHourSystem == 24 ? 1 : 0);

    // The flag keeps the connection to a single one, so repeated calls never emit updateStatus()
    // more than once per change.
    if (!m_bWatching) {
        m_bWatching = true;
        // Without settings there is nothing to watch. The flag is still set, so later calls do not
        // try again.
        if (m_pSettings) {
            connect(m_pSettings, &QGSettings::changed, this, [this](const QString &key) {
                if (key == HourSystemKey || key == DateKey)
                    Q_EMIT updateStatus(key);
            });
        }
    }
}

QString WatchSystemTime::formatOf(int code)
{
    switch (code) {
    case 1: return QStringLiteral("yyyy/MM/dd ap hh:mm:ss");
    case 2: return QStringLiteral("yyyy/MM/dd hh:mm:ss");
    case 3: return QStringLiteral("yyyy-MM-dd ap hh:mm:ss");
    case 4: return QStringLiteral("yyyy-MM-dd hh:mm:ss");
    default: return QString();
    }
}

void WatchSystemTime::updateTime(QString &path, QString &text, int which)
{
    const QString format = formatOf(m_nTimeFormat);
    if (format.isEmpty())
        return;
    const QFileInfo info(path);
    // A `which` of 0 asks for the birth time. Any other value asks for the modification time.
    QDateTime time = which ? info.lastModified() : info.birthTime();
    if (!time.isValid() && !which) {
        // Not every file system records a birth time; the modification time
        // is the closest honest answer.
        time = info.lastModified();
    }
    if (!time.isValid()) {
        qCWarning(lcUi).noquote() << "cannot read the time of" << path << "- keeping" << text;
        return;
    }
    text = time.toString(format);
}

void WatchSystemTime::initSystime(QString &path, QString &text, int which)
{
    // The settings are re-read first, so the text uses the current format even if no change signal
    // has been handled yet.
    watch_timeStatus();
    updateTime(path, text, which);
}
