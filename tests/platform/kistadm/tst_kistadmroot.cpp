// SPDX-License-Identifier: GPL-3.0-or-later
// Boxes are a desktop user's thing: root gets -233 and nothing is touched.
#include "KistTestHome.h"
#include "kistadm.h"

#include <QDir>
#include <QtTest>
#include <unistd.h>

// Run only as root, calls each box entry point in a fresh test home and expects BOX_ERR_ROOT from
// all of them, a non-empty message for that code, a null list head and no file created in the
// home.
class TestKistadmRoot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rootIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("needs root");
        KistTestHome home;
        // box_enabled still reports non-zero under root, so the refusals below come from each call
        // and not from the feature being off.
        QVERIFY(box_enabled() != 0);
        QCOMPARE(box_init(), BOX_ERR_ROOT);
        QVERIFY(!QByteArray(box_err(BOX_ERR_ROOT)).isEmpty());
        QCOMPARE(box_create("rootbox"), BOX_ERR_ROOT);
        QCOMPARE(box_crypto_create("rootbox", "Secret-1", 8), BOX_ERR_ROOT);
        box_info_list *head = nullptr;
        QCOMPARE(box_get_list(BOX_LIST_ALL, &head), BOX_ERR_ROOT);
        QVERIFY(head == nullptr);
        char key[128];
        int len = sizeof key;
        QCOMPARE(box_create_global_key(key, &len), BOX_ERR_ROOT);
        QVERIFY(QDir(home.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKistadmRoot)
#include "tst_kistadmroot.moc"
