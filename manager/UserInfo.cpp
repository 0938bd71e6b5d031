// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserInfo.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

QString currentUserName()
{
    QString name;
    // Only the prefix is tested, and a later entry wins: that is how the
    // desktop session has always resolved it, and the engine does the same.
    const QStringList env = QProcess::systemEnvironment();
    for (const QString &entry : env) {
        if (!entry.startsWith(QLatin1String("USERNAME")))
            continue;
        const QStringList parts = entry.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (parts.size() >= 2)
            name = parts.at(1);
    }

    if (name.isEmpty()) {
        QProcess whoami;
        whoami.setProcessChannelMode(QProcess::SeparateChannels);
        whoami.start(QStringLiteral("whoami"), QStringList(), QIODevice::ReadWrite);
        if (!whoami.waitForStarted(30000)) {
            qWarning().noquote() << "cannot start whoami:" << whoami.errorString();
        } else {
            whoami.closeWriteChannel();
            if (!whoami.waitForFinished(30000))
                qWarning().noquote() << "whoami did not finish:" << whoami.errorString();
            name = QString::fromLocal8Bit(whoami.readAllStandardOutput()).trimmed();
        }
    }

    if (name.isEmpty())
        name = QStringLiteral("User");
    return name;
}

QString userHomePath()
{
    const QString name = currentUserName();
    if (name == QLatin1String("root"))
        return QStringLiteral("/root");
    return QStringLiteral("/home/") + name;
}
