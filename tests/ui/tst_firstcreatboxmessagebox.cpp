// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the global key: the question, the save dialog and its rules, and
// the key file itself, driven through the real dialogs under umask 0.
#include "FirstCreatBoxMessageBox.h"
#include "KeyFileDialog.h"
#include "LogCapture.h"
#include "ModalDriver.h"
#include "ScratchHome.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The offer must write exactly these bytes into the chosen file. saveRules and
// plantedSymlinkIsReplaced compare file contents with its Latin-1 form, and offerKeyFile checks
// that the captured log never contains it.
const QString Key = QStringLiteral("3F2A-91C0-77DE-0B14-C5A8-6E21-D93F-04B7");
// offerKeyFile requires exactly one question box per run, with exactly this text.
const QString Question = QStringLiteral(
    "Please keep the key file properly. If you forget the password, you can use the key file to "
    "retrieve the password");

// What the test does in one run of the save dialog.
struct SaveStep
{
    // Cancel rejects the dialog and Save accepts it. ClearName empties both the name field and the
    // list selection, then rejects.
    enum EKind { Cancel, Save, ClearName };
    // Cancel is the default, so a step built without a kind just closes the dialog.
    EKind kind = Cancel;
    QString path; // relative to HOME; empty keeps the dialog's own
};
using SaveSteps = QList<SaveStep>;

// With no path, a cancel leaves the dialog's preselected file in place. The "cancelled" rows
// expect the key to be written to box-key.txt anyway.
SaveStep cancel(const QString &path = QString()) { return {SaveStep::Cancel, path}; }
SaveStep save(const QString &path) { return {SaveStep::Save, path}; }
SaveStep clearName() { return {SaveStep::ClearName, QString()}; }

// Extra condition a row sets up before the offer: a read-only folder "ro" in the scratch home, or
// a 4-byte file-size limit so that writing the key fails.
enum class Setup { None, UnwritableFolder, WriteFails };

// Returns the permission bits, including setuid, setgid and sticky, or -1 when lstat fails. lstat
// reports a symlink's own mode, not its target's, so a link left in place does not pass as 0600.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The marker makes a missing file fail the comparison with a readable value instead of an empty
// array.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Changes only the soft RLIMIT_FSIZE. RLIM_INFINITY raises it back to the hard maximum, which an
// unprivileged process may not exceed. For example, limitFileSize(4) stops the 39-byte key after 4
// bytes.
void limitFileSize(rlim_t bytes)
{
    struct rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = bytes == RLIM_INFINITY ? lim.rlim_max : bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

} // namespace

// Lets addColumn and QFETCH carry these types through QVariant in the data-driven rows.
Q_DECLARE_METATYPE(SaveSteps)
Q_DECLARE_METATYPE(Setup)

class TestFirstCreatBoxMessageBox : public QObject
{
    Q_OBJECT

    QScopedPointer<ScratchHome> m_scratch;
    // Absolute path of the scratch home; homeFile builds every test path from it.
    QString m_home;
    // Steps not yet played; handle consumes one for each save dialog shown.
    SaveSteps m_steps;
    // Text of each question box seen, in order.
    QStringList m_questions;
    // Each other box seen, recorded as "title: text", which is the form the criticals column uses.
    QStringList m_criticals;
    // Counts every save dialog shown, including any past the scripted steps. saveRules compares it
    // with the step count, so an extra or missing dialog fails.
    int m_saveDialogs = 0;
    // Optional hook run on each save dialog before its step is played; init clears it.
    std::function<void(QFileDialog *)> m_inspect;

    // Joins rel onto the scratch home; rel may contain subfolders, as in "ro/key.txt".
    QString homeFile(const QString &rel) const { return m_home + QLatin1Char('/') + rel; }

    // ModalDriver calls this for each modal widget. File dialogs play the next step, question
    // boxes are answered with Save, and any other box is recorded and answered Yes.
    void handle(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            ++m_saveDialogs;
            if (m_inspect)
                m_inspect(dialog);
            // A dialog that keeps coming back would never let the test end.
            const SaveStep step = m_steps.isEmpty() || m_saveDialogs > 10 ? cancel(QStringLiteral("bail-out.txt"))
                                                                           : m_steps.takeFirst();
            // An empty path leaves the dialog's current selection untouched.
            if (!step.path.isEmpty()) {
                // selectFile() leaves the name field alone while it has the
                // focus, as a user typing there would expect.
                dialog->selectFile(homeFile(step.path));
                // Sets the name field directly as well, because selectFile may leave it alone. The
                // lookup depends on the object name of the field inside the non-native dialog.
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                    ->setText(QFileInfo(homeFile(step.path)).fileName());
            }
            // With both the field and the selection cleared, the dialog has no file name at all;
            // this serves the "no file name left" row.
            if (step.kind == SaveStep::ClearName) {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->clear();
                dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"))->clearSelection();
            }
            // Save calls the dialog's accept slot by name; every other kind rejects.
            if (step.kind == SaveStep::Save)
                QMetaObject::invokeMethod(dialog, "accept");
            else
                dialog->reject();
            // Returns here so that a file dialog is never also treated as a message box.
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The question must offer a single Save button with YesRole. Clicking it is what leads
            // on to the save dialog.
            if (box->windowTitle() == QLatin1String("question")) {
                m_questions << box->text();
                QCOMPARE(box->buttons().size(), 1);
                QCOMPARE(box->buttons().first()->text(), QStringLiteral("Save"));
                QCOMPARE(box->buttonRole(box->buttons().first()), QMessageBox::YesRole);
                box->buttons().first()->click();
            } else {
                // For example "critical: save path failed" in the unwritable-folder row.
                m_criticals << box->windowTitle() + QLatin1String(": ") + box->text();
                // The size limit is lifted before answering, so the retry that follows a failed
                // write can succeed. In the "write fails" row, the second cancel then writes the
                // whole key.
                limitFileSize(RLIM_INFINITY);
                // The box must have a Yes button, or this dereferences null.
                box->button(QMessageBox::Yes)->click();
            }
        }
    }

    // Runs the whole key-file offer with the test's steps.
    void offerKeyFile(const SaveSteps &steps)
    {
        m_steps = steps;
        // The capture spans the whole offer, so anything logged while the dialogs run can be
        // searched for the key.
        const LogCapture log;
        ModalDriver driver;
        driver.setHandler([this](QWidget *w) { handle(w); });
        // Constructing the offer runs it through to the end, with the driver answering each modal;
        // by the next line every dialog is closed.
        FirstCreatBoxMessageBox offer(nullptr, Key);
        // Exactly one question per run, even when the save dialog comes back.
        QCOMPARE(m_questions, QStringList {Question});
        QVERIFY2(!log.contains(Key), "the key is never logged");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program runs so; the key file must still be private.
        ::umask(0);
        // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of
        // killing the test process.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    // Runs before each test function and each data row. It creates a fresh scratch home, leaves
    // LANGUAGE unset, and resets the recorders and the hook.
    void init()
    {
        m_scratch.reset(new ScratchHome);
        QVERIFY(m_scratch->isValid());
        m_home = m_scratch->path();
        qunsetenv("LANGUAGE");
        m_questions.clear();
        m_criticals.clear();
        m_saveDialogs = 0;
        m_inspect = nullptr;
    }

    void cleanup()
    {
        // Cleanup runs even after a failed check. Restoring the size limit and the owner's rights
        // on ro first lets the scratch home be removed, including anything left inside ro.
        limitFileSize(RLIM_INFINITY);
        QFile::setPermissions(homeFile(QStringLiteral("ro")), QFile::ReadOwner | QFile::WriteOwner
                                                                  | QFile::ExeOwner);
        m_scratch.reset();
    }

    void saveRules_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<SaveSteps>("steps");
        QTest::addColumn<QStringList>("criticals");
        QTest::addColumn<QString>("keyFile");

        // Name the dialog preselects; a cancel without a path expects the key here.
        const QString def = QStringLiteral("box-key.txt");
        QTest::newRow("cancelled: the preselected file")
            << Setup::None << SaveSteps {cancel()} << QStringList() << def;
        QTest::newRow("saved under a new name")
            << Setup::None << SaveSteps {save(QStringLiteral("mine.txt"))} << QStringList()
            << "mine.txt";
        // Only a lowercase ".txt" counts as an ending: "mykey" becomes "mykey.txt", and "KEY.TXT"
        // below becomes "KEY.TXT.txt".
        QTest::newRow("no ending gets .txt")
            << Setup::None << SaveSteps {save(QStringLiteral("mykey"))} << QStringList() << "mykey.txt";
        QTest::newRow(".TXT gets .txt")
            << Setup::None << SaveSteps {save(QStringLiteral("KEY.TXT"))} << QStringList()
            << "KEY.TXT.txt";
        // A name with a space is refused with a critical box and the dialog comes back; the second
        // step's cancel then writes the default file.
        QTest::newRow("a space, then cancelled")
            << Setup::None << SaveSteps {save(QStringLiteral("my key.txt")), cancel()}
            << QStringList {"critical: Disallowed special characters"} << def;
        // Cancelling while pointed at ro/key.txt tries to write into the read-only folder. The
        // failure reopens the dialog, and the next cancel writes box-key.txt.
        QTest::newRow("unwritable folder, then cancelled")
            << Setup::UnwritableFolder << SaveSteps {cancel(QStringLiteral("ro/key.txt")), cancel()}
            << QStringList {"critical: save path failed"} << def;
        // No file name and no critical box: the dialog simply comes back once.
        QTest::newRow("no file name left, then cancelled")
            << Setup::None << SaveSteps {clearName(), cancel()} << QStringList() << def;
        QTest::newRow("write fails, then cancelled")
            << Setup::WriteFails << SaveSteps {cancel(), cancel()}
            << QStringList {"critical: The key file could not be written"} << def;
    }

    void saveRules()
    {
        QFETCH(Setup, setup);
        QFETCH(SaveSteps, steps);
        QFETCH(QStringList, criticals);
        QFETCH(QString, keyFile);

        // ro keeps read and execute for its owner but loses write.
        if (setup == Setup::UnwritableFolder) {
            QVERIFY(QDir(m_home).mkdir(QStringLiteral("ro")));
            QVERIFY(QFile::setPermissions(homeFile(QStringLiteral("ro")),
                                          QFile::ReadOwner | QFile::ExeOwner));
        }
        if (setup == Setup::WriteFails)
            limitFileSize(4);

        offerKeyFile(steps);

        QCOMPARE(m_criticals, criticals);
        // One save dialog per scripted step, so a two-step row expects exactly one retry.
        QCOMPARE(m_saveDialogs, steps.size());
        const QString path = homeFile(keyFile);
        QCOMPARE(contentOf(path), Key.toLatin1());
        // The mode must be 0600 even under umask 0, so it cannot come from the umask.
        QCOMPARE(modeOf(path), 0600);
        // Nothing else written: no half-made temporary file, no other name.
        QStringList entries = QDir(m_home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The scratch .config folder and the setup folder ro are left out, so only the key file
        // should remain.
        entries.removeAll(QStringLiteral(".config"));
        entries.removeAll(QStringLiteral("ro"));
        QCOMPARE(entries, QStringList {keyFile});
    }

    void plantedSymlinkIsReplaced_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to an existing file") << true;
        QTest::newRow("dangling link") << false;
    }

    void plantedSymlinkIsReplaced()
    {
        QFETCH(bool, targetExists);
        // victim lies outside the scratch home, so following the link would change a file the test
        // can still inspect.
        const QString victim = m_scratch->outsidePath(QStringLiteral("victim"));
        if (targetExists) {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        // box-key.txt is a symlink to victim before the offer starts; with a cancel, the key goes
        // to exactly this name.
        QVERIFY(QFile::link(victim, homeFile(QStringLiteral("box-key.txt"))));

        offerKeyFile({cancel()});

        QVERIFY(!QFileInfo(homeFile(QStringLiteral("box-key.txt"))).isSymLink());
        QCOMPARE(contentOf(homeFile(QStringLiteral("box-key.txt"))), Key.toLatin1());
        QCOMPARE(modeOf(homeFile(QStringLiteral("box-key.txt"))), 0600);
        // The link is replaced rather than followed: a dangling target is not created, and an
        // existing target keeps its content.
        QCOMPARE(QFileInfo::exists(victim), targetExists);
        if (targetExists)
            QCOMPARE(contentOf(victim), QByteArray("keep me"));
    }

    // The dialog is only constructed, never run, so these are its starting settings.
    void saveDialogDefaults()
    {
        KeyFileDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("save key file"));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
        QVERIFY(dialog.testOption(QFileDialog::ReadOnly));
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog.directory().absolutePath(), m_home);
        QCOMPARE(dialog.selectedFiles(), QStringList {homeFile(QStringLiteral("box-key.txt"))});
        QCOMPARE(dialog.nameFilters(), QStringList {QStringLiteral("key file(*.txt)")});
        // The scratch home is the first sidebar entry.
        QCOMPARE(dialog.sidebarUrls().value(0), QUrl::fromLocalFile(m_home));
    }

    void labelsUnlessChinese_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<bool>("ownLabels");
        QTest::newRow("unset") << QByteArray() << true;
        QTest::newRow("English") << QByteArray("en_US:en") << true;
        QTest::newRow("zh_CN") << QByteArray("zh_CN:en") << false;
        // Case does not matter and a codeset suffix is allowed; zh_TW below still gets the
        // dialog's own labels.
        QTest::newRow("ZH_cn, other case") << QByteArray("ZH_cn.UTF-8") << false;
        QTest::newRow("zh_TW") << QByteArray("zh_TW") << true;
    }

    void labelsUnlessChinese()
    {
        QFETCH(QByteArray, language);
        QFETCH(bool, ownLabels);
        // A null language leaves LANGUAGE unset, as init left it.
        if (!language.isNull())
            qputenv("LANGUAGE", language);
        KeyFileDialog dialog;
        const bool ours = dialog.labelText(QFileDialog::FileName) == QLatin1String("FileName(N):")
            && dialog.labelText(QFileDialog::FileType) == QLatin1String("FileType:")
            && dialog.labelText(QFileDialog::Accept) == QLatin1String("Save(S)")
            && dialog.labelText(QFileDialog::Reject) == QLatin1String("Cancel");
        QCOMPARE(ours, ownLabels);
        // In the Chinese rows, the Accept label must differ from the dialog's own label.
        if (!ownLabels)
            QVERIFY(dialog.labelText(QFileDialog::Accept) != QLatin1String("Save(S)"));
    }

    void mediaSidebarFollowsTheFolder()
    {
        // The folder is named after the last section of the home path.
        const QString media = QStringLiteral("/media/home/");
        QCOMPARE(KeyFileDialog::mediaDirectory(), media);
        // Skips when /media cannot be written.
        if (!QFileInfo(QStringLiteral("/media")).isWritable())
            QSKIP("needs the private /media the harness gives tests run as root");
        QVERIFY(QDir().mkpath(media));
        // One folder whose name sorts before the digits-first "disk" names, nine disk folders, and
        // a plain file that must never appear in the sidebar.
        QStringList folders {QStringLiteral("2691-6AB8")};
        for (int i = 1; i <= 9; ++i)
            folders << QStringLiteral("disk%1").arg(i);
        for (const QString &f : folders)
            QVERIFY(QDir(media).mkdir(f));
        QFile file(media + QStringLiteral("a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // Builds the expected sidebar: the scratch home, then the given media folders in order.
        const auto urls = [&](const QStringList &names) {
            QList<QUrl> list {QUrl::fromLocalFile(m_home)};
            for (const QString &n : names)
                list << QUrl::fromLocalFile(media + n);
            return list;
        };
        QList<QUrl> shown;
        QList<QUrl> afterAdding;
        // Runs only on the first dialog. It creates 1new while the dialog is open and waits until
        // 1new is the first media entry, so the sidebar is shown to follow the folder live.
        m_inspect = [&](QFileDialog *dialog) {
            if (!shown.isEmpty())
                return;
            shown = dialog->sidebarUrls();
            QVERIFY(QDir(media).mkdir(QStringLiteral("1new")));
            // QTRY_COMPARE keeps processing events until this holds or its timeout expires.
            QTRY_COMPARE(dialog->sidebarUrls().size() > 1 ? dialog->sidebarUrls().at(1).fileName()
                                                           : QString(),
                         QStringLiteral("1new"));
            afterAdding = dialog->sidebarUrls();
        };
        offerKeyFile({cancel()});

        // The first eight folders in name order, less the recovery partition.
        QCOMPARE(shown, urls({"disk1", "disk2", "disk3", "disk4", "disk5", "disk6", "disk7"}));
        // "1new" sorts before "disk1", so disk7 drops out and the media part stays at seven
        // entries.
        QCOMPARE(afterAdding, urls({"1new", "disk1", "disk2", "disk3", "disk4", "disk5", "disk6"}));
        // Reached only when every check passed.
        QDir(media).removeRecursively();
    }
};

QTEST_MAIN(TestFirstCreatBoxMessageBox)
#include "tst_firstcreatboxmessagebox.moc"
