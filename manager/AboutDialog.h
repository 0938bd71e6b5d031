// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlatDropWidget.h"
#include "Watcher.h"

class QLabel;

// Name, version, description and support address of the program.
class AboutDialog : public FlatDropWidget, public Watcher
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // The installed package's version ("1.0-5") from "rpm -qi safedesk";
    // without a package database entry the version this build carries, and
    // "none" when even that is unknown.
    static QString versionText();

public Q_SLOTS:
    void show_supportEmail(bool checked);

private:
    QLabel *m_versionLabel;
};
