// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Kept for the program's interface; it carries no behaviour.
class SafedeskProxy : public QObject
{
    Q_OBJECT

public:
    explicit SafedeskProxy(QObject *parent = nullptr);
};
