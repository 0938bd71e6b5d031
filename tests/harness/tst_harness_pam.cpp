// SPDX-License-Identifier: GPL-3.0-or-later
// pam_wrapper routes the "dazidade" service to pam_matrix and its password
// database; this pins that the PAM tests really reach PAM.
#include <QtTest>

#include "TestEnv.h"

#include <cstdlib>
#include <cstring>
#include <security/pam_appl.h>

namespace {
// The replies the conversation function hands to PAM's prompts.
struct Answers {
    QByteArray user;
    QByteArray password;
};

// Allocates one zeroed response per message. Echo-on prompts get the user name and echo-off
// prompts get the password. Other styles, such as info or error messages, keep a null resp. The
// array and the strdup'd strings go to PAM through *resp.
int converse(int n, const struct pam_message **msg, struct pam_response **resp, void *data)
{
    auto *a = static_cast<Answers *>(data);
    auto *r = static_cast<pam_response *>(calloc(size_t(n), sizeof(pam_response)));
    // An allocation failure is reported to PAM as PAM_BUF_ERR.
    if (!r)
        return PAM_BUF_ERR;
    for (int i = 0; i < n; ++i) {
        if (msg[i]->msg_style == PAM_PROMPT_ECHO_ON)
            r[i].resp = strdup(a->user.constData());
        else if (msg[i]->msg_style == PAM_PROMPT_ECHO_OFF)
            r[i].resp = strdup(a->password.constData());
    }
    if (resp)
        *resp = r;
    else
        free(r);
    return PAM_SUCCESS;
}

// Runs start, authenticate and account check in turn, stopping at the first failure, and returns
// that code or PAM_SUCCESS.
int authenticate(const QByteArray &user, const QByteArray &password)
{
    Answers a{user, password};
    pam_conv conv{converse, &a};
    pam_handle_t *h = nullptr;
    // No user is given here, so PAM asks for it through the conversation's echo-on prompt.
    int rc = pam_start("dazidade", nullptr, &conv, &h);
    if (rc == PAM_SUCCESS)
        rc = pam_authenticate(h, 0);
    if (rc == PAM_SUCCESS)
        rc = pam_acct_mgmt(h, 0);
    // pam_end receives the last result code, whether success or the first failure.
    pam_end(h, rc);
    return rc;
}
} // namespace

class TestHarnessPam : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void authenticate_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("accepted");
        // The user running the tests, whose password in the harness database is
        // TestEnv::testPassword.
        const QByteArray me = TestEnv::runUser().toUtf8();
        QTest::newRow("right password") << me << TestEnv::testPassword().toUtf8() << true;
        QTest::newRow("wrong password") << me << QByteArray("not-it") << false;
        QTest::newRow("empty password") << me << QByteArray() << false;
        // The right password under an unknown name must be refused, so acceptance depends on the
        // user as well.
        QTest::newRow("unknown user") << QByteArray("nobody-here") << TestEnv::testPassword().toUtf8() << false;
    }
    void authenticate()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(bool, accepted);
        const int rc = ::authenticate(user, password);
        // Only PAM_SUCCESS counts as accepted; any other code is a refusal.
        QCOMPARE(rc == PAM_SUCCESS, accepted);
    }
};

QTEST_GUILESS_MAIN(TestHarnessPam)
#include "tst_harness_pam.moc"
