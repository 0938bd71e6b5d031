// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <QWidget>

#include "ApplyCryptBoxOprInLoriat.h"
#include "AuthCred.h"
#include "CreateBoxOprInLoriat.h"
#include "DeleteBoxOprInLoriat.h"
#include "LockBoxOprInLoriat.h"
#include "OperationFactory.h"
#include "ReleaseCryptBoxOprInLoriat.h"
#include "ReleaseLockBoxOprInLoriat.h"
#include "RenameBoxOprInLoriat.h"
#include "RenameBoxOprInManager.h"
#include "SettingBoxOprInLoriat.h"

#include <QTranslator>

#include <memory>
#include <sys/mount.h>
#include <typeinfo>
#include <unistd.h>

using namespace Box;

namespace {

// Exposes what an operation decides from its properties.
class ProbeOperation : public COperation
{
public:
    using COperation::COperation;
    // Returns 0 only so the probe can be instantiated; the probe exists to reach the base class's
    // protected state.
    int exec_operation() override { return 0; }
    // Lets the tests read the protected decision on whether kistsm is used.
    bool kistsm() { return get_kistSMFlag(); }
    // How many property entries the operation stores.
    int propertyCount() const { return m_properties.size(); }
    QWidget *parent() const { return m_parent; }
};

// Installing a translator makes the application retranslate everything.
struct LanguageChanges : QObject
{
    LanguageChanges() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only language changes delivered to the application object are counted; returning false
        // lets every event go on to its target.
        if (watched == qApp && event->type() == QEvent::LanguageChange)
            ++count;
        return false;
    }
    int count = 0;
};

bool isRootInPrivateMounts()
{
    // Both conditions are required: root, to mount at all, and the harness's private mount
    // namespace, so the tmpfs hides the locale folder only inside the test.
    return ::geteuid() == 0 && qEnvironmentVariable("SAFEDESK_HARNESS_NS") == QLatin1String("1");
}

} // namespace

class TestOperationFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every operation needs the library's translation; it is read from disk
    // and installed once, however many operations follow.
    void translationInstalledOnce()
    {
        if (!isRootInPrivateMounts())
            QSKIP("mounts over /usr/share/locale in the harness's private mount namespace: runs as root (CI does)");
        // The empty tmpfs hides the installed translations, so the probe file is the only
        // catalogue the factory can find.
        QVERIFY(::mount("tmpfs", "/usr/share/locale", "tmpfs", 0, "mode=0755") == 0);
        const QString locale = QLocale::system().name();
        const QString dir = QStringLiteral("/usr/share/locale/") + locale + QStringLiteral("/LC_MESSAGES");
        QVERIFY(QDir().mkpath(dir));
        // The file is named after the system locale; for a de_DE locale it is
        // /usr/share/locale/de_DE/LC_MESSAGES/zuvu_de_DE.qm.
        const QString file = dir + QStringLiteral("/zuvu_") + locale + QStringLiteral(".qm");
        QVERIFY(QFile::copy(QStringLiteral(PROBE_QM), file));
        QTranslator probe;
        // Checking that the probe loads on its own means a later failure points at the factory,
        // not at the file.
        QVERIFY(probe.load(file) && !probe.isEmpty());

        LanguageChanges changes;
        // Five factories and five operations; a count of 1 means the translator was installed only
        // once for all of them.
        for (int i = 0; i < 5; ++i) {
            COperationFactory factory;
            std::unique_ptr<COperation> op(factory.construct_operation(COperationFactory::eLockBox, nullptr));
            QVERIFY(op);
        }
        QCOMPARE(changes.count, 1);
        // The probe catalogue is installed and answers this context and text.
        QCOMPARE(QCoreApplication::translate("TestOperationFactory", "probe"), QStringLiteral("Sonde"));
    }

    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("cls");
        // Kinds outside 0 to 9 give a null operation and the debug message below.
        QTest::newRow("-1") << -1 << QString();
        QTest::newRow("10") << 10 << QString();
        QTest::newRow("far out") << 1000 << QString();
        // typeid names are compared as text, so each kind must build exactly this class and not a
        // subclass.
        QTest::newRow("0") << 0 << typeid(CApplyCryptBoxOprInLoriat).name();
        QTest::newRow("1") << 1 << typeid(CReleaseCryptBoxOprInLoriat).name();
        QTest::newRow("2") << 2 << typeid(CCreateBoxOprInLoriat).name();
        QTest::newRow("3") << 3 << typeid(CDeleteBoxOprInLoriat).name();
        QTest::newRow("4") << 4 << typeid(CReleaseLockBoxOprInLoriat).name();
        QTest::newRow("5") << 5 << typeid(CRenameBoxOprInLoriat).name();
        QTest::newRow("6") << 6 << typeid(CSettingBoxOprInLoriat).name();
        QTest::newRow("7") << 7 << typeid(CLockBoxOprInLoriat).name();
        QTest::newRow("8") << 8 << typeid(CRenameBoxOprInManager).name();
        QTest::newRow("9") << 9 << typeid(CAuthCred).name();
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, cls);
        std::unique_ptr<COperation> op;
        {
            // The operation outlives the factory that made it.
            COperationFactory factory;
            // The rejection message must appear with exactly this text, or the test fails.
            if (cls.isEmpty())
                QTest::ignoreMessage(QtDebugMsg,
                                     qPrintable(QStringLiteral("argument error.  eOpr = %1").arg(kind)));
            op.reset(factory.construct_operation(COperationFactory::EOperation(kind), nullptr));
        }
        if (cls.isEmpty()) {
            QVERIFY(!op);
            return;
        }
        QVERIFY(op);
        QCOMPARE(QString::fromLatin1(typeid(*op).name()), cls);
        // A fresh operation has no box name; the caller must set m_boxName before exec_operation.
        QVERIFY(op->m_boxName.isEmpty());
    }

    void enumeratorsKeepTheirNumbers()
    {
        // The file manager passes these as plain numbers.
        QCOMPARE(int(COperationFactory::eApplyCryptBox), 0);
        QCOMPARE(int(COperationFactory::eReleaseCryptBox), 1);
        QCOMPARE(int(COperationFactory::eCreateBox), 2);
        QCOMPARE(int(COperationFactory::eDeleteBox), 3);
        QCOMPARE(int(COperationFactory::eReleaseLockBox), 4);
        QCOMPARE(int(COperationFactory::eRenameBox), 5);
        QCOMPARE(int(COperationFactory::eSettingBox), 6);
        QCOMPARE(int(COperationFactory::eLockBox), 7);
        QCOMPARE(int(COperationFactory::eRenameBoxInManager), 8);
        QCOMPARE(int(COperationFactory::eAuthCred), 9);
        // The property keys are plain numbers as well.
        QCOMPARE(int(COperation::ePropNewName), 0);
        QCOMPARE(int(COperation::ePropUseKistSM), 1);
    }

    void applyCryptDoesNothing()
    {
        COperationFactory factory;
        std::unique_ptr<COperation> op(factory.construct_operation(COperationFactory::eApplyCryptBox, nullptr));
        QVERIFY(op);
        op->m_boxName = QStringLiteral("b1");
        // The operation only prints this debug line and returns 0.
        QTest::ignoreMessage(QtDebugMsg, "CApplyCryptBoxOprInLoriat::exec_operation()");
        QCOMPARE(op->exec_operation(), 0);
        // Inside the harness namespace /tmp is private, so if the file is absent no notification
        // was written.
        if (qEnvironmentVariable("SAFEDESK_HARNESS_NS") == QLatin1String("1"))
            QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/box-watcher")));
    }

    void kistsmFlag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("set");
        QTest::addColumn<bool>("kistsm");
        QTest::newRow("never set") << QString() << false << false;
        QTest::newRow("True") << "True" << true << true;
        // Only the exact string "True" selects kistsm; other case, a trailing blank, "1" and an
        // empty value do not.
        QTest::newRow("true") << "true" << true << false;
        QTest::newRow("TRUE") << "TRUE" << true << false;
        QTest::newRow("True with blank") << "True " << true << false;
        QTest::newRow("1") << "1" << true << false;
        QTest::newRow("empty") << "" << true << false;
    }
    void kistsmFlag()
    {
        QFETCH(QString, value);
        QFETCH(bool, set);
        QFETCH(bool, kistsm);
        ProbeOperation op(nullptr);
        if (set)
            op.set_property(COperation::ePropUseKistSM, value);
        QCOMPARE(op.kistsm(), kistsm);
    }

    void properties()
    {
        QWidget parent;
        ProbeOperation op(&parent);
        QCOMPARE(op.parent(), &parent);
        QString v = QStringLiteral("stale");
        // Reading an unset key replaces the output with a null string instead of leaving "stale"
        // in place.
        op.get_property(COperation::ePropNewName, v);
        QCOMPARE(v, QString());

        op.set_property(COperation::ePropNewName, QStringLiteral("new"));
        op.set_property(COperation::ePropNewName, QStringLiteral("newer"));
        // Any int is accepted as a key, not only the declared enumerators.
        op.set_property(42, QStringLiteral("other"));
        op.get_property(COperation::ePropNewName, v);
        // The second set of ePropNewName replaced the first.
        QCOMPARE(v, QStringLiteral("newer"));
        op.get_property(42, v);
        QCOMPARE(v, QStringLiteral("other"));
        op.get_property(7, v);
        QCOMPARE(v, QString());
        // The count is taken after reads of unset keys 0 and 7 and sets of keys 0 and 42.
        QCOMPARE(op.propertyCount(), 3);
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QPoint>("pos");
        // x = 100 + 400/2 - 200/2 = 200 and y = 50 + 300/2 - 100/2 = 150.
        QTest::newRow("even") << QRect(100, 50, 400, 300) << QSize(200, 100) << QPoint(200, 150);
        // Each half truncates: 401/2 - 201/2 = 200 - 100 = 100, and 301/2 - 101/2 = 150 - 50 =
        // 100.
        QTest::newRow("odd halves truncate") << QRect(0, 0, 401, 301) << QSize(201, 101) << QPoint(100, 100);
        // A widget larger than its parent gets a negative offset: 10 + 50 - 150 = -90, and 10 + 50
        // - 60 = 0.
        QTest::newRow("wider than parent") << QRect(10, 10, 100, 100) << QSize(300, 120) << QPoint(-90, 0);
    }
    void centring()
    {
        QFETCH(QRect, parent);
        QFETCH(QSize, widget);
        QFETCH(QPoint, pos);
        QWidget p;
        p.setGeometry(parent);
        QWidget w;
        w.resize(widget);
        COperation::moveToWidgetCenter(&p, &w);
        QCOMPARE(w.pos(), pos);
    }

    void centringWithNullMovesNothing()
    {
        QWidget w;
        w.move(33, 44);
        // A null parent leaves the widget where it was.
        COperation::moveToWidgetCenter(nullptr, &w);
        QCOMPARE(w.pos(), QPoint(33, 44));
        QWidget p;
        p.setGeometry(0, 0, 500, 500);
        // A null widget changes nothing, and the parent's geometry stays as set.
        COperation::moveToWidgetCenter(&p, nullptr);
        QCOMPARE(p.geometry(), QRect(0, 0, 500, 500));
    }
};

QTEST_MAIN(TestOperationFactory)
#include "tst_operationfactory.moc"
