// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThread>

// The worker that carries one PAM exchange of PamAuthenticDialog. PAM modules
// may block for seconds (fail delays, lock-outs), so the exchange runs here
// while the dialog stays responsive. The dialog connects signal_pam with a
// direct connection: its handler then runs on this thread.
class CPamAuthenticThread : public QThread
{
    Q_OBJECT

public:
    CPamAuthenticThread();
    ~CPamAuthenticThread() override;

Q_SIGNALS:
    void signal_pam(bool status);

protected:
    void run() override;
};
