// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafedeskProxy.h"

// Constructs the proxy as a QObject child of parent and does nothing else.
SafedeskProxy::SafedeskProxy(QObject *parent)
    : QObject(parent)
{
}
