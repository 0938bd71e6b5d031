// SPDX-License-Identifier: GPL-3.0-or-later
#include "OperationFactory.h"

#include "ApplyCryptBoxOprInLoriat.h"
#include "AuthCred.h"
#include "CreateBoxOprInLoriat.h"
#include "DeleteBoxOprInLoriat.h"
#include "LockBoxOprInLoriat.h"
#include "ReleaseCryptBoxOprInLoriat.h"
#include "ReleaseLockBoxOprInLoriat.h"
#include "RenameBoxOprInLoriat.h"
#include "RenameBoxOprInManager.h"
#include "SettingBoxOprInLoriat.h"
#include "VaultryLogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace Box {

namespace {

// The file manager never loads our translation itself, so every operation
// makes sure it is there before its dialogs are built. It is read once per
// locale and installed once: a translator per operation would pile up for
// as long as the host runs, and each install retranslates every window.
void useTranslation(const QString &locale)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    struct Loaded {
        QPointer<QTranslator> translator;
        bool missing = false;
    };
    static QHash<QString, Loaded> loaded;
    static QPointer<QTranslator> installed;

    Loaded &entry = loaded[locale];
    if (!entry.translator && !entry.missing) {
        auto *translator = new QTranslator(app);
        const QString file = QStringLiteral("/usr/share/locale/") + locale
                             + QStringLiteral("/LC_MESSAGES/zuvu_") + locale + QStringLiteral(".qm");
        if (translator->load(file)) {
            entry.translator = translator;
        } else {
            delete translator;
            entry.missing = true;
        }
    }
    if (installed == entry.translator)
        return;
    if (installed)
        QCoreApplication::removeTranslator(installed);
    installed = entry.translator;
    if (installed)
        QCoreApplication::installTranslator(installed);
}

} // namespace

COperationFactory::COperationFactory() = default;

COperationFactory::~COperationFactory() = default;

COperation *COperationFactory::construct_operation(EOperation eOpr, QWidget *parent)
{
    const QString locale = QLocale::system().name();
    qCDebug(lcOperations).noquote() << locale;
    useTranslation(locale);

    switch (eOpr) {
    case eApplyCryptBox: return new CApplyCryptBoxOprInLoriat(parent);
    case eReleaseCryptBox: return new CReleaseCryptBoxOprInLoriat(parent);
    case eCreateBox: return new CCreateBoxOprInLoriat(parent);
    case eDeleteBox: return new CDeleteBoxOprInLoriat(parent);
    case eReleaseLockBox: return new CReleaseLockBoxOprInLoriat(parent);
    case eRenameBox: return new CRenameBoxOprInLoriat(parent);
    case eSettingBox: return new CSettingBoxOprInLoriat(parent);
    case eLockBox: return new CLockBoxOprInLoriat(parent);
    case eRenameBoxInManager: return new CRenameBoxOprInManager(parent);
    case eAuthCred: return new CAuthCred(parent);
    }
    qCDebug(lcOperations).nospace().noquote() << "argument error. " << " eOpr = " << int(eOpr);
    return nullptr;
}

} // namespace Box
