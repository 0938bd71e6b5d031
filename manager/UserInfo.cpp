// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserInfo.h"

#include "Engine.h"

QString currentUserName()
{
    // The engine resolves the name the same way; one lookup keeps the box
    // list and the operations agreeing on whose boxes these are.
    return Box::CEngine::getInstance()->get_currentUserName();
}

QString userHomePath()
{
    const QString name = currentUserName();
    if (name == QLatin1String("root"))
        return QStringLiteral("/root");
    return QStringLiteral("/home/") + name;
}
