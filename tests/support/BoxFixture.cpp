// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFixture.h"

#include <kistadm.h>

#include <QDateTime>
#include <QDebug>
#include <QThread>

QString BoxFixture::password()
{
    return QStringLiteral("Box-pass1");
}

bool BoxFixture::createPlain(const QString &name)
{
    const int res = box_create(name.toUtf8().constData());
    if (res != 0)
        qWarning() << "box_create" << name << res << box_err(-res);
    return res == 0;
}

namespace {

int unlockedFlag(const QByteArray &name)
{
    box_info info {};
    const int res = box_get_info(name.constData(), &info);
    if (res != 0) {
        qWarning() << "box_get_info" << name << res << box_err(-res);
        return -1;
    }
    return (info.flags[0] & BOX_FLAG_UNLOCKED) ? 1 : 0;
}

} // namespace

bool BoxFixture::createEncrypted(const QString &name, bool unlocked)
{
    const QByteArray n = name.toUtf8();
    const QByteArray pw = password().toLocal8Bit();
    int res = box_crypto_create(n.constData(), pw.constData(), password().size());
    if (res != 0) {
        qWarning() << "box_crypto_create" << name << res << box_err(-res);
        return false;
    }
    // Whatever state creating left the box in, bring it to the one asked for.
    const int state = unlockedFlag(n);
    if (state < 0)
        return false;
    if (unlocked && state == 0)
        res = box_crypto_mount(n.constData(), pw.constData(), password().size());
    else if (!unlocked && state == 1)
        res = box_crypto_umount(n.constData());
    if (res != 0)
        qWarning() << "changing the lock state of" << name << "failed:" << res << box_err(-res);
    return unlockedFlag(n) == (unlocked ? 1 : 0);
}

bool BoxFixture::remove(const QString &name)
{
    box_crypto_umount(name.toUtf8().constData());
    return box_delete(name.toUtf8().constData()) == 0;
}

void BoxFixture::nextSecond()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == now)
        QThread::msleep(20);
    // File times come from the kernel's coarse clock, which may still show
    // the old second for a tick after the boundary.
    QThread::msleep(50);
}
