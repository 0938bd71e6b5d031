// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLineEdit;

// The rules every box name and new box password must follow, in one place
// for the create, rename and password-setting dialogs. Pure functions; the
// on-screen side (message line and strength bars) is PasswordStrengthMeter.
//
//   name      "^[一-龥a-zA-Z0-9_]+$"  ideographs U+4E00..U+9FA5, ASCII letters,
//                                      digits, underscore; field limit 20
//   password  "[0-9a-zA-Z~!@#$%^&*?_-]+$" (whole text), 6..32 characters
//   classes   digit "[0-9]", letter "[a-zA-Z]", sign "[~!@#$%^&*?_\-]"
//
// Strength, for an allowed password of at least 6 characters:
//   low     one class
//   medium  two classes, or three classes with fewer than 8 characters
//   high    three classes and 8 characters or more
class PasswordRules
{
public:
    enum { NameMaxLength = 20, PasswordMaxLength = 32, PasswordMinLength = 6, StrongLength = 8 };

    enum EStrength { eStrengthNone = 0, eStrengthLow, eStrengthMedium, eStrengthHigh };

    // The submission checks, in the order they are made.
    enum ECheck {
        eCheckPassed = 0,
        eCheckPasswordEmpty,
        eCheckPasswordShort,
        eCheckConfirmEmpty,
        eCheckConfirmDiffers
    };

    // The text a dialog shows for each failed check; each dialog words them
    // its own way.
    struct SCheckTexts
    {
        QString strEmpty;
        QString strTooShort;
        QString strConfirmEmpty;
        QString strConfirmDiffers;
        QString text(ECheck check) const;
    };

    static QString namePattern();
    static QString allowedPasswordPattern();

    static bool is_nameValid(const QString &name);
    // What the live checks accept: a valid name, or none yet.
    static bool is_nameAcceptable(const QString &name);
    static bool is_passwordAllowed(const QString &password);
    static bool is_passwordAcceptable(const QString &password);

    // How many of the three classes (digit, letter, sign) `password` holds.
    static int get_classCount(const QString &password);
    // eStrengthNone for a password that is not allowed or shorter than 6.
    static EStrength get_strength(const QString &password);

    // Empty, then too short.
    static ECheck check_password(const QString &password);
    // Only while the confirmation field is in use: empty, then different.
    static ECheck check_confirmation(const QString &password, const QString &confirmation,
                                     bool confirmationInUse);
    // All four checks in order. The allowed-characters rule is not checked
    // here: the live evaluation keeps Confirm disabled while it is broken.
    static ECheck check_newPassword(const QString &password, const QString &confirmation,
                                    bool confirmationInUse);

    // The style sheet of strength bar `bar` (0..2) at `level`.
    static QString barStyleSheet(EStrength level, int bar);

    // Field limits: 20 characters for names, 32 for new passwords and their
    // confirmation.
    static void limit_nameField(QLineEdit *field);
    static void limit_passwordField(QLineEdit *field);
};
