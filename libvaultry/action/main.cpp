// SPDX-License-Identifier: GPL-3.0-or-later
// vaultry-action: runs one box operation on one box, for file managers.
//
//   vaultry-action unlock|lock|password|delete PATH
//   vaultry-action rename PATH [NEW-NAME]   (asks for the name when missing)
//   vaultry-action create [PATH]            (PATH, if given, is the box folder)
//
// With --show-errors first (the file managers' entries pass it), a refusal
// or failure is also shown in a message dialog: nobody reads the standard
// error of a program a file manager started.
//
// Exit status: 0 done, 1 cancelled by the user, 2 refused or failed (the
// cause on standard error).
#include "BoxAction.h"

#include "BoxMessageDialog.h"
#include "DialogPresenter.h"
#include "Engine.h"
#include "PasswordRules.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

bool s_showErrors = false;

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int fail(const QString &message, int status = BoxAction::eExitRefused)
{
    std::fprintf(stderr, "vaultry-action: %s\n", message.toLocal8Bit().constData());
    if (!s_showErrors || !hasDisplay())
        return status;
    int argc = 1;
    char name[] = "vaultry-action";
    char *argv[] = {name, nullptr};
    // Refusals come before the application exists.
    std::unique_ptr<QApplication> app;
    if (!qApp)
        app = std::make_unique<QApplication>(argc, argv);
    BoxMessageDialog dialog;
    dialog.set_labelText(message);
    dialog.set_okButton(BoxAction::tr("Ok"));
    dialog.hide_cancelButton();
    Box::DialogPresenter::present_dialog(&dialog, nullptr);
    return status;
}

const char kUsage[] = "usage: vaultry-action [--show-errors] unlock|lock|password|delete PATH\n"
                      "       vaultry-action [--show-errors] rename PATH [NEW-NAME]\n"
                      "       vaultry-action [--show-errors] create [PATH]\n"
                      "PATH is a box folder in ~/.box (for create: ~/.box itself).\n"
                      "Exit status: 0 done, 1 cancelled, 2 refused or failed.\n";

// The new name from the command line, or asked for. False when the user
// cancelled; `name` is checked by the caller.
bool askNewName(const Box::SBoxItem &box, QString &name)
{
    QInputDialog dialog;
    dialog.setWindowTitle(BoxAction::tr("Rename"));
    dialog.setLabelText(BoxAction::tr("New name of box \"%1\":").arg(box.strName));
    dialog.setTextValue(box.strName);
    if (auto *field = dialog.findChild<QLineEdit *>())
        PasswordRules::limit_nameField(field);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.textValue();
    return true;
}

// False, with the reason on standard error, for a name the box cannot take.
bool checkNewName(const Box::SBoxItem &box, const QString &name)
{
    if (!PasswordRules::is_nameValid(name))
        fail(BoxAction::tr("\"%1\" is not a valid box name: use letters, digits, \"_\" or Chinese characters, at most 20.")
                 .arg(name));
    else if (name == box.strName)
        fail(BoxAction::tr("Box \"%1\" already has that name.").arg(name));
    else if (Box::CEngine::getInstance()->is_boxExist(name))
        fail(BoxAction::tr("A box named \"%1\" exists already.").arg(name));
    else
        return true;
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Paths and boxes are checked before the GUI exists, so that a refusal
    // needs no display.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    if (!args.isEmpty() && args.first() == QLatin1String("--show-errors")) {
        s_showErrors = true;
        args.removeFirst();
    }
    if (!args.isEmpty() && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return BoxAction::eExitDone;
    }
    BoxAction::EKind kind;
    if (args.isEmpty() || !BoxAction::parse_kind(args.first(), kind)) {
        std::fputs(kUsage, stderr);
        return BoxAction::eExitRefused;
    }
    const int maxArgs = kind == BoxAction::eRename ? 3 : 2;
    const int minArgs = kind == BoxAction::eCreate ? 1 : 2;
    if (args.size() < minArgs || args.size() > maxArgs) {
        std::fputs(kUsage, stderr);
        return BoxAction::eExitRefused;
    }

    Box::SBoxItem box;
    QString message;
    if (kind == BoxAction::eCreate) {
        if (args.size() == 2 && !BoxAction::is_boxFolder(args.at(1)))
            return fail(BoxAction::tr("%1 is not the box folder %2.").arg(args.at(1), BoxAction::boxFolder()));
    } else if (!BoxAction::find_box(args.at(1), box, message) || !BoxAction::fits(kind, box, message)) {
        return fail(message);
    }
    if (kind == BoxAction::eRename && args.size() == 3 && !checkNewName(box, args.at(2)))
        return BoxAction::eExitRefused;

    // Qt would abort without one.
    if (!hasDisplay())
        return fail(BoxAction::tr("No graphical session to show the dialogs in (DISPLAY is not set)."));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vaultry-action"));
    // Each dialog runs its own loop; the program ends when the operation
    // returns, not when one of several dialogs closes.
    QApplication::setQuitOnLastWindowClosed(false);

    QString newName;
    if (kind == BoxAction::eRename) {
        if (args.size() == 3)
            newName = args.at(2);
        else if (!askNewName(box, newName))
            return BoxAction::eExitCancelled;
        else if (!checkNewName(box, newName))
            return BoxAction::eExitRefused;
    }

    const BoxAction::EExit status = BoxAction::run(kind, box, newName, message);
    if (!message.isEmpty())
        fail(message);
    return status;
}
