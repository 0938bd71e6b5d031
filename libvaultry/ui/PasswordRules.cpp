// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswordRules.h"

#include <QLineEdit>
#include <QRegExp>

namespace {
// indexIn finds a match anywhere in the text, unlike the exactMatch used elsewhere, so "[0-9]"
// asks whether any digit appears: "ab1" gives true and "abc" false.
bool contains(const QString &pattern, const QString &text)
{
    return QRegExp(pattern).indexIn(text) != -1;
}
} // namespace

QString PasswordRules::SCheckTexts::text(ECheck check) const
{
    // eCheckPassed, and any value outside the enum, give an empty string.
    switch (check) {
    case eCheckPasswordEmpty: return strEmpty;
    case eCheckPasswordShort: return strTooShort;
    case eCheckConfirmEmpty: return strConfirmEmpty;
    case eCheckConfirmDiffers: return strConfirmDiffers;
    case eCheckPassed: break;
    }
    return QString();
}

QString PasswordRules::namePattern()
{
    return QStringLiteral("^[一-龥a-zA-Z0-9_]+$");
}

QString PasswordRules::allowedPasswordPattern()
{
    // Always used with exactMatch, so the whole password must consist of these characters; the
    // trailing "-" in the class is a literal hyphen. "abc 12" fails on the space.
    return QStringLiteral("[0-9a-zA-Z~!@#$%^&*?_-]+$");
}

bool PasswordRules::is_nameValid(const QString &name)
{
    // exactMatch must cover the whole name, and "+" needs at least one character, so an empty name
    // is not valid.
    return QRegExp(namePattern()).exactMatch(name);
}

bool PasswordRules::is_nameAcceptable(const QString &name)
{
    // An empty name is accepted so that live checks stay quiet before anything is typed.
    return name.isEmpty() || is_nameValid(name);
}

bool PasswordRules::is_passwordAllowed(const QString &password)
{
    return QRegExp(allowedPasswordPattern()).exactMatch(password);
}

bool PasswordRules::is_passwordAcceptable(const QString &password)
{
    return password.isEmpty() || is_passwordAllowed(password);
}

// Each class counts once however often it appears: "abc123" gives 2, "a-1" gives 3.
int PasswordRules::get_classCount(const QString &password)
{
    int count = 0;
    if (contains(QStringLiteral("[0-9]"), password))
        ++count;
    if (contains(QStringLiteral("[a-zA-Z]"), password))
        ++count;
    if (contains(QStringLiteral("[~!@#$%^&*?_\\-]"), password))
        ++count;
    return count;
}

PasswordRules::EStrength PasswordRules::get_strength(const QString &password)
{
    // "abc12" (5 characters) gives none, whatever classes it holds.
    if (password.size() < PasswordMinLength || !is_passwordAllowed(password))
        return eStrengthNone;
    switch (get_classCount(password)) {
    case 1: return eStrengthLow;
    case 2: return eStrengthMedium;
    // "ab1!xyz" has three classes but only 7 characters, so it is medium; "ab1!xyzw" with 8 is
    // high.
    case 3: return password.size() < StrongLength ? eStrengthMedium : eStrengthHigh;
    default: return eStrengthNone; // an allowed, non-empty password has a class
    }
}

PasswordRules::ECheck PasswordRules::check_password(const QString &password)
{
    // Empty is tested first, so an empty password reports empty rather than too short.
    if (password.isEmpty())
        return eCheckPasswordEmpty;
    if (password.size() < PasswordMinLength)
        return eCheckPasswordShort;
    return eCheckPassed;
}

PasswordRules::ECheck PasswordRules::check_confirmation(const QString &password,
                                                        const QString &confirmation,
                                                        bool confirmationInUse)
{
    // When the confirmation field is not in use, the confirmation text is ignored entirely.
    if (!confirmationInUse)
        return eCheckPassed;
    if (confirmation.isEmpty())
        return eCheckConfirmEmpty;
    if (confirmation != password)
        return eCheckConfirmDiffers;
    return eCheckPassed;
}

PasswordRules::ECheck PasswordRules::check_newPassword(const QString &password,
                                                       const QString &confirmation,
                                                       bool confirmationInUse)
{
    const ECheck check = check_password(password);
    if (check != eCheckPassed)
        return check;
    return check_confirmation(password, confirmation, confirmationInUse);
}

QString PasswordRules::barStyleSheet(EStrength level, int bar)
{
    // Low colours one bar, medium two, high all three.
    if (bar < 0 || bar >= int(level))
        return QStringLiteral("background-color:palette(Base);");
    switch (level) {
    case eStrengthLow: return QStringLiteral("background-color:#F3222D;");
    case eStrengthMedium: return QStringLiteral("background-color:#F68C27;");
    case eStrengthHigh: return QStringLiteral("background-color:#3790FA;");
    case eStrengthNone: break;
    }
    return QStringLiteral("background-color:palette(Base);");
}

void PasswordRules::limit_nameField(QLineEdit *field)
{
    // A null field is ignored.
    if (field)
        field->setMaxLength(NameMaxLength);
}

void PasswordRules::limit_passwordField(QLineEdit *field)
{
    if (field)
        field->setMaxLength(PasswordMaxLength);
}
