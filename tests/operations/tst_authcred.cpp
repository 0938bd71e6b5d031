// SPDX-License-Identifier: GPL-3.0-or-later
// The authentication operation with the real PAM dialog: pam_wrapper routes
// the "dazidade" service to pam_matrix with a password database of our own.
#include <QtTest>

#include "AuthCred.h"
#include "CTitleBar.h"
#include "ModalDriver.h"
#include "PamAuthenticDialog.h"
#include "TestEnv.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The same password goes into the pam_matrix database in initTestCase and is typed into the dialog
// in the RightPassword row, so only that row can match the stored entry.
const QByteArray kPassword = "Login-pass1";

// Each enumerator is one way the handler ends the dialog; only RightPassword should authenticate,
// and the other three rows all expect eNotAuthenticated.
enum class Answer { RightPassword, Cancel, CloseButton, Escape };

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestAuthCred : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void results_data();
    void results();
};

void TestAuthCred::initTestCase()
{
    const QString passdb = qEnvironmentVariable("SAFEDESK_PAM_PASSDB");
    QVERIFY2(!passdb.isEmpty(), "run through the harness with PAM");
    // One line naming the running user, the password and the dazidade service, so pam_matrix
    // accepts exactly this user and password for that service.
    QVERIFY(writeFile(passdb, TestEnv::runUser().toUtf8() + ':' + kPassword + ":dazidade\n"));
}

void TestAuthCred::results_data()
{
    QTest::addColumn<Answer>("answer");
    // Kept as an int because exec_operation returns an int, and QCOMPARE compares it against this
    // column.
    QTest::addColumn<int>("result");
    QTest::newRow("right password") << Answer::RightPassword << int(Box::CAuthCred::eAuthenticated);
    QTest::newRow("Cancel") << Answer::Cancel << int(Box::CAuthCred::eNotAuthenticated);
    QTest::newRow("title bar close") << Answer::CloseButton << int(Box::CAuthCred::eNotAuthenticated);
    QTest::newRow("Escape") << Answer::Escape << int(Box::CAuthCred::eNotAuthenticated);
}

void TestAuthCred::results()
{
    QFETCH(Answer, answer);
    QFETCH(int, result);

    QWidget owner;
    ModalDriver driver("PamAuthenticDialog");
    driver.setHandler([&](QWidget *dialog) {
        switch (answer) {
        case Answer::RightPassword:
            // The widgets are looked up by object name; if one is renamed, findChild returns null
            // and the test crashes here instead of failing cleanly.
            dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QString::fromLatin1(kPassword));
            dialog->findChild<QPushButton *>(QStringLiteral("authenticateBtn"))->click();
            break;
        case Answer::Cancel:
            dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            break;
        case Answer::CloseButton:
            dialog->findChild<CTitleBar *>()->get_closeBtn()->click();
            break;
        case Answer::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
    });
    // The owner is the parent, so the last check can look under it for a leftover dialog.
    Box::CAuthCred operation(&owner);
    QCOMPARE(operation.exec_operation(), result);
    // The handler ran exactly once, so the operation showed the dialog a single time and did not
    // reopen it after the answer.
    QCOMPARE(driver.seen(), 1);
    // The dialog is gone with the operation's end, not left under its owner.
    QCOMPARE(owner.findChildren<PamAuthenticDialog *>().size(), 0);
}

QTEST_MAIN(TestAuthCred)
#include "tst_authcred.moc"
