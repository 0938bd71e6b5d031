// SPDX-License-Identifier: GPL-3.0-or-later
#include "CPamAuthenticThread.h"

CPamAuthenticThread::CPamAuthenticThread()
    : QThread(nullptr)
{
}

CPamAuthenticThread::~CPamAuthenticThread()
{
    // Destroying a running QThread aborts the process; the owner waits first,
    // this only guards against an owner that forgot.
    wait();
}

void CPamAuthenticThread::run()
{
    Q_EMIT signal_pam(true);
}
