// SPDX-License-Identifier: GPL-3.0-or-later
// The library's dialogs on a Chinese desktop (LANG=zh_CN.UTF-8), with the
// translation the build compiled, mounted where the library opens it. Every
// title, label and button must be Chinese; a Latin word left on screen is a
// text that missed the catalogue or tr().
#include <QtTest>

#include "BoxCreateDialog.h"
#include "BoxFixture.h"
#include "BoxPasswdSetting.h"
#include "BoxRenameDialog.h"
#include "KeyFileDialog.h"
#include "ModalDriver.h"
#include "OperationFactory.h"
#include "Operation.h"
#include "PamAuthenticDialog.h"
#include "PasswdAuthDialog.h"
#include "PasswdAuthMessagebox.h"
#include "ShownTexts.h"
#include "UmountBoxDialog.h"

#include <memory>

namespace {

// The box name is itself Chinese, so its appearance in dialog texts never trips the Latin-word
// check.
const QString kBox = QStringLiteral("资料");

enum class Kind {
    Create,
    Unlock,
    RenamePrompt,
    DeletePrompt,
    LockWithHeldFiles,
    Rename,
    PasswordSetting,
    Authentication,
    KeyFile
};

// Builds each dialog without a parent. The unlock and rename-prompt rows differ only in the
// integer passed to PasswdAuthDialog, 0 and 1.
std::unique_ptr<QWidget> make(Kind kind)
{
    switch (kind) {
    case Kind::Create: return std::make_unique<BoxCreateDialog>(nullptr, false);
    case Kind::Unlock: return std::make_unique<PasswdAuthDialog>(nullptr, kBox, 0, false);
    case Kind::RenamePrompt: return std::make_unique<PasswdAuthDialog>(nullptr, kBox, 1, false);
    case Kind::DeletePrompt: return std::make_unique<PasswdAuthMessagebox>(nullptr, kBox, false);
    case Kind::LockWithHeldFiles:
        return std::make_unique<UmountBoxDialog>(nullptr, kBox, UmountBoxDialog::eFileListMode);
    case Kind::Rename: return std::make_unique<BoxRenameDialog>(nullptr, kBox, false);
    case Kind::PasswordSetting: return std::make_unique<BoxPasswdSetting>(nullptr, kBox, false);
    case Kind::Authentication: return std::make_unique<PamAuthenticDialog>(nullptr);
    case Kind::KeyFile: return std::make_unique<KeyFileDialog>(nullptr);
    }
    // Reached only for a value outside the enum, which gives a null dialog.
    return nullptr;
}

} // namespace

// Needed so Kind can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestDialogsZhCN : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Without the zh_CN locale, the Latin-word check below would prove nothing.
        QCOMPARE(QLocale::system().name(), QStringLiteral("zh_CN"));
        // The box the dialogs name must exist before any of them is built.
        QVERIFY(BoxFixture::createEncrypted(kBox, false));
        // What every owner of the dialogs does first: an operation loads the
        // library's translation for the system's language.
        Box::COperationFactory factory;
        std::unique_ptr<Box::COperation> op(factory.construct_operation(Box::COperationFactory::eCreateBox, nullptr));
        // A null operation from the factory fails the setup before any dialog is shown.
        QVERIFY(op);
    }

    void dialogSpeaksChinese_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("expected");
        // Qt's own file dialog keeps Qt's texts for its views and buttons.
        QTest::addColumn<bool>("allOurs");
        QTest::newRow("create") << Kind::Create
                                << QStringList{"新建保护箱", "名称", "加密", "确定(O)", "取消(C)"} << true;
        QTest::newRow("unlock prompt") << Kind::Unlock << QStringList{"打开", "名称", "密码", "确定(O)", "取消(C)"}
                                       << true;
        QTest::newRow("rename prompt") << Kind::RenamePrompt << QStringList{"重命名", "名称", "密码"} << true;
        QTest::newRow("delete prompt") << Kind::DeletePrompt
                                       << QStringList{"确定要永久删除文件保护箱 资料 吗？", "密码", "确定(O)", "取消(C)"} << true;
        QTest::newRow("lock, files held")
            << Kind::LockWithHeldFiles
            << QStringList{"锁定", "文件保护箱中有文件正被占用，解除占用后才能锁定",
                           "*强制锁定会导致文件丢失，请先保存文件！", "取消"}
            << true;
        QTest::newRow("rename") << Kind::Rename
                                << QStringList{"重命名", "名称", "新名称", "确定(O)", "取消(C)"} << true;
        QTest::newRow("password setting")
            << Kind::PasswordSetting << QStringList{"密码设置", "名称", "新密码", "确认密码", "确定(O)", "取消(C)"}
            << true;
        QTest::newRow("authentication") << Kind::Authentication
                                        << QStringList{"身份认证", "执行此操作需要进行用户认证", "认证", "取消"}
                                        << true;
        // allOurs is false here, so only the listed texts are checked and Latin words from Qt's
        // own file dialog are allowed.
        QTest::newRow("key file") << Kind::KeyFile << QStringList{"保存密钥文件", "文件名(N)：", "保存(S)"} << false;
    }
    void dialogSpeaksChinese()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, expected);
        QFETCH(bool, allOurs);
        std::unique_ptr<QWidget> dialog = make(kind);
        dialog->show();
        // Waits until the window is exposed before its texts are collected.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QStringList texts = shownTexts(dialog.get());
        for (const QString &text : expected)
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not among: ") + texts.join('|')));
        if (allOurs) {
            // Two or more adjacent Latin letters fail. A single letter, like the O in "确定(O)", is
            // allowed.
            const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
            for (const QString &text : texts)
                QVERIFY2(!word.match(text).hasMatch(), qPrintable(QStringLiteral("untranslated: ") + text));
        }
    }

    // The lock dialog's question runs modally inside its constructor.
    void lockWarningSpeaksChinese()
    {
        // The driver waits for a QMessageBox; the handler keeps its texts and closes it, letting
        // the constructor return.
        ModalDriver driver("QMessageBox");
        QStringList texts;
        driver.setHandler([&texts](QWidget *box) {
            texts = shownTexts(box);
            box->close();
        });
        UmountBoxDialog dialog(nullptr, kBox, UmountBoxDialog::eWarningMode);
        // Exactly one message box must have appeared during construction.
        QCOMPARE(driver.seen(), 1);
        for (const QString &text : {QStringLiteral("警告"), QStringLiteral("强制锁定"), QStringLiteral("取消"),
                                    QStringLiteral("锁定文件保护箱后，正在使用的文件内容可能会丢失，请先保存！")})
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not among: ") + texts.join('|')));
    }
};

// QTEST_MAIN, not the GUI-less form, because the dialogs need a QApplication.
QTEST_MAIN(TestDialogsZhCN)
#include "tst_dialogs_zh_CN.moc"
