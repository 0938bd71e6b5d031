// SPDX-License-Identifier: GPL-3.0-or-later
// The create operation as its owners run it: the dialog, the key-file offer
// after the first encrypted box, the notification of other windows, and the
// back end the owner's property picks. Real boxes through the library and
// the real kistsm tool behind a script that records each call.
#include "CreateBoxOprInLoriat.h"
#include "FakeTool.h"
#include "ModalDriver.h"
#include "OperationFactory.h"
#include "ScratchHome.h"
#include "TestEnv.h"
#include "TextTyper.h"

#include <kistadm.h>
#include <odk/KSwitchButton>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The create operation writes this file to notify other windows;
// keyFileOnlyWithTheFirstEncryptedBox reads the process id back from it.
const QString WatcherFile = QStringLiteral("/tmp/box-watcher");

// Counts completed writes of the notification file from now on.
class NotifyCounter
{
public:
    // Watches all of /tmp for files closed after writing. The non-blocking flag makes read() fail
    // once the queue is empty, so count() never waits; writes made before construction are not
    // counted.
    NotifyCounter()
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(m_fd, "/tmp", IN_CLOSE_WRITE);
    }
    ~NotifyCounter() { ::close(m_fd); }

    int count()
    {
        // The buffer is aligned for inotify_event because events are read in place through a cast;
        // the loop drains every queued batch.
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + n;) {
                auto *ev = reinterpret_cast<inotify_event *>(p);
                // Every file closed in /tmp raises an event, so only those named box-watcher are
                // counted; len is zero when an event carries no name.
                if (ev->len && qstrcmp(ev->name, "box-watcher") == 0)
                    ++m_count;
                // Each record is the fixed header followed by len bytes of name and padding, so
                // the next event starts right after them.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        // m_count keeps growing across calls, so the value is the total since construction; that
        // is why the tests expect 1, then 2, then 3.
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

struct CreateInput
{
    QString name;
    QString password; // empty: a plain box
};

} // namespace

class TestCreateBoxOperation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_toolDir;
    // Created in initTestCase and deleted in cleanupTestCase; it is the script that logs each call
    // and then runs the real kistsm.
    FakeTool *m_tool = nullptr;
    // Path of the log the script appends to; run() deletes it before each operation, so
    // toolCalls() shows only that run.
    QString m_calls;
    QScopedPointer<ScratchHome> m_home;
    // Class names of the dialogs, in the order the handler saw them during the latest run().
    QStringList m_seen;

    // Every run of the tool since the last call, each as its argument list.
    QList<QStringList> toolCalls() const
    {
        QFile f(m_calls);
        QList<QStringList> calls;
        if (!f.open(QIODevice::ReadOnly))
            return calls;
        // Each line is one run, with every argument followed by a NUL. For example
        // "--create-box\0first\0" splits into two arguments and one empty trailing piece, which is
        // skipped.
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList args;
            for (const QByteArray &a : line.split('\0'))
                if (!a.isEmpty())
                    args << QString::fromUtf8(a);
            calls << args;
        }
        return calls;
    }

    // Runs the operation as an owner does, answering every dialog it opens;
    // `input` null cancels the create dialog.
    int run(const QString &kistsmProperty, const CreateInput *input)
    {
        m_seen.clear();
        ModalDriver driver;
        driver.setHandler([&](QWidget *w) {
            m_seen << QString::fromLatin1(w->metaObject()->className());
            // The create dialog is recognised by class name. Then either Cancel is pressed, or the
            // name and passwords are typed and OK is pressed.
            if (w->inherits("BoxCreateDialog")) {
                if (!input) {
                    w->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
                    return;
                }
                TextTyper::type(w->findChild<QLineEdit *>(QStringLiteral("nameEdit")), input->name);
                if (input->password.isEmpty()) {
                    // For a plain box the switch is clicked and no password is typed; the plain
                    // rows later expect the box without the encrypted flag.
                    QTest::mouseClick(w->findChild<odk::KSwitchButton *>(), Qt::LeftButton);
                } else {
                    TextTyper::type(w->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), input->password);
                    TextTyper::type(w->findChild<QLineEdit *>(QStringLiteral("confirmEdit")), input->password);
                }
                w->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                // The first button is clicked; on the first encrypted box this accepts the offer,
                // which leads to the KeyFileDialog that m_seen expects.
                box->buttons().first()->click();
            } else if (auto *save = qobject_cast<QFileDialog *>(w)) {
                save->reject(); // the preselected file
            }
        });
        Box::COperationFactory factory;
        QScopedPointer<Box::COperation> op(factory.construct_operation(Box::COperationFactory::eCreateBox, nullptr));
        // -100 is apart from every result the tests expect (-1 when cancelled, 0 when created), so
        // a missing operation shows up as a mismatch.
        if (!op)
            return -100;
        // A null string leaves the property unset, while an empty string sets it to "". The rows
        // "not set" and "empty" rely on this difference.
        if (!kistsmProperty.isNull())
            op->set_property(Box::COperation::ePropUseKistSM, kistsmProperty);
        QFile::remove(m_calls);
        return op->exec_operation();
    }

    QString keyFile() const { return m_home->filePath(QStringLiteral("box-key.txt")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Box creation is only exercised as the non-root test account.
        if (TestEnv::isRoot())
            QSKIP("boxes need the non-root test account");
        QVERIFY(m_toolDir.isValid());
        const QString path = m_toolDir.filePath(QStringLiteral("kistsm"));
        m_calls = m_toolDir.filePath(QStringLiteral("calls"));
        // The operation reads this variable to find kistsm, so it runs the logging script instead
        // of the tool itself.
        qputenv("SAFEDESK_KISTSM", QFile::encodeName(path));
        m_tool = new FakeTool(path);
        // One line per run, arguments NUL-separated, then the real tool.
        QVERIFY(m_tool->script("for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '"
                               + QFile::encodeName(m_calls) + "'\necho >> '" + QFile::encodeName(m_calls)
                               + "'\nexec '" + QByteArray(SAFEDESK_REAL_KISTSM) + "' \"$@\""));
    }

    void cleanupTestCase() { delete m_tool; }

    void init()
    {
        // A fresh home for every test function, so boxes and key files from one test are gone
        // before the next starts.
        m_home.reset(new ScratchHome);
        QVERIFY(m_home->isValid());
    }

    void cleanup() { m_home.reset(); }

    void cancelledChangesNothing()
    {
        NotifyCounter notified;
        // A cancelled create returns -1, shows only the create dialog, and writes no notification.
        QCOMPARE(run(QString(), nullptr), -1);
        QCOMPARE(m_seen, QStringList {"BoxCreateDialog"});
        QCOMPARE(notified.count(), 0);
    }

    void keyFileOnlyWithTheFirstEncryptedBox()
    {
        NotifyCounter notified;
        const CreateInput first {QStringLiteral("first"), QStringLiteral("Secret_12")};
        QCOMPARE(run(QString(), &first), 0);
        // The first encrypted box brings the create dialog, then the message box with the key-file
        // offer, then the file dialog.
        QCOMPARE(m_seen, (QStringList {"BoxCreateDialog", "QMessageBox", "KeyFileDialog"}));
        QCOMPARE(notified.count(), 1);
        QFile w(WatcherFile);
        QVERIFY(w.open(QIODevice::ReadOnly));
        // The notification file holds this process's id as decimal text.
        QCOMPARE(w.readAll(), QByteArray::number(QCoreApplication::applicationPid()));

        QFile key(keyFile());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray text = key.readAll();
        // The library must accept the saved text as the user's key.
        QVERIFY2(box_verify_global_key(text.constData(), text.size()), "the key file holds the user's key");

        const CreateInput second {QStringLiteral("second"), QStringLiteral("Secret_12")};
        // The key file is removed first, so the check below proves that the second box wrote no
        // new one.
        QVERIFY(QFile::remove(keyFile()));
        QCOMPARE(run(QString(), &second), 0);
        // A second encrypted box shows no offer at all, only the create dialog.
        QCOMPARE(m_seen, QStringList {"BoxCreateDialog"});
        QCOMPARE(notified.count(), 2);
        QVERIFY(!QFile::exists(keyFile()));

        const CreateInput plain {QStringLiteral("plain"), QString()};
        QCOMPARE(run(QString(), &plain), 0);
        QCOMPARE(notified.count(), 3);
        box_info info {};
        QCOMPARE(box_get_info("plain", &info), 0);
        // A plain box has the encrypted bit clear in its first flags word.
        QCOMPARE(info.flags[0] & BOX_FLAG_ENCRYPTED, 0);
    }

    void backEndFollowsTheProperty_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("throughTool");

        // A name of ideographs and a password of shell signs reach the tool
        // as they are, each as one argument.
        QTest::newRow("True, encrypted") << "True" << "a$HOME&*1x" << true;
        QTest::newRow("True, plain") << "True" << "" << true;
        // Only the exact string "True" selects the tool; "true", an unset property and an empty
        // one all use the library directly.
        QTest::newRow("true, encrypted") << "true" << "a$HOME&*1x" << false;
        QTest::newRow("not set, encrypted") << QString() << "a$HOME&*1x" << false;
        QTest::newRow("empty, plain") << "" << "" << false;
    }

    void backEndFollowsTheProperty()
    {
        QFETCH(QString, property);
        QFETCH(QString, password);
        QFETCH(bool, throughTool);

        const QString name = QString::fromUtf8("保护箱_1");
        const CreateInput input {name, password};
        QCOMPARE(run(property, &input), 0);

        QList<QStringList> expected;
        // Through the tool, a plain box is one --create-box call. An encrypted box is
        // --create-globalkey followed by --create-box with --password. The library path expects an
        // empty list, meaning the tool never ran.
        if (throughTool && password.isEmpty())
            expected << QStringList {"--create-box", name};
        if (throughTool && !password.isEmpty())
            expected << QStringList {"--create-globalkey"}
                     << QStringList {"--create-box", name, "--password", password};
        QCOMPARE(toolCalls(), expected);

        box_info info {};
        QCOMPARE(box_get_info(name.toUtf8().constData(), &info), 0);
        QCOMPARE(bool(info.flags[0] & BOX_FLAG_ENCRYPTED), !password.isEmpty());
        if (!password.isEmpty()) {
            // Latin-1 is enough because every password in the rows is ASCII.
            const QByteArray pw = password.toLatin1();
            QVERIFY(box_crypto_verify_passphrase(name.toUtf8().constData(), pw.constData(), pw.size()));
        }
    }
};

QTEST_MAIN(TestCreateBoxOperation)
#include "tst_createboxoperation.moc"
