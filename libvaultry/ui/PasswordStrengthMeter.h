// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QStackedWidget>

#include "PasswordRules.h"

class BoxFontWatcher;
class QLabel;

// The 40-pixel message area under a dialog's fields, shared by the create,
// password-setting and rename dialogs. Two pages:
//   message page   one red line: an error, or nothing;
//   strength page  three 40 x 5 bars and the level text (new passwords only).
// Every text is elided at the right to the width the dialog gives, with the
// full text as tool tip, and re-elided by the meter itself when the desktop
// font size changes.
//
// Typical use (create dialog):
//   m_pMeter = new PasswordStrengthMeter(322, 157, tr("Passwd level"), this);
//   on every change:  m_pMeter->evaluate_nameAndPassword(name, psw, m_pOkBtn);
//   on Confirm:       if (!m_pMeter->check_submission(psw, confirm, inUse, texts)) return;
// The rename dialog, which rates no password, builds the message page only:
//   m_pMeter = new PasswordStrengthMeter(310, this);
//   m_pMeter->check_name(newName, m_pOkBtn);
//
// The Confirm button arguments may be null; the evaluations also return
// whether Confirm should be enabled. Dialogs still re-elide their own button
// texts on font changes. The meter's own texts ("Invaild name", "Invaild
// password" and the three strength texts) are translated in this class's
// context; the submission texts come from the dialog.
class PasswordStrengthMeter : public QStackedWidget
{
    Q_OBJECT
public:
    // With a strength page: error texts elided to `messageWidth`, level texts
    // to `levelWidth`; `levelText` is shown until the first evaluation.
    PasswordStrengthMeter(int messageWidth, int levelWidth, const QString &levelText,
                          QWidget *parent = nullptr);
    // Message page only.
    explicit PasswordStrengthMeter(int messageWidth, QWidget *parent = nullptr);

    // The message page with `text` (an empty text clears it).
    void show_message(const QString &text);
    // Clears the message and its tool tip; the page stays as it is.
    void clear_message();
    void show_messagePage();
    void show_strengthPage();

    // Live evaluation of a new password, run after every change of the
    // dialog's fields: invalid characters disable Confirm and say so, a
    // password of 6 or more characters shows its strength, anything else
    // leaves an empty message page and Confirm enabled.
    bool evaluate_password(const QString &password, QWidget *confirmButton);
    // The same, preceded by the name check (create dialog).
    bool evaluate_nameAndPassword(const QString &name, const QString &password,
                                  QWidget *confirmButton);
    // Live name check of the create dialog: both may be empty, neither may
    // break its rule; the name's error wins.
    bool check_nameAndPassword(const QString &name, const QString &password,
                               QWidget *confirmButton);
    // Live name check of the rename dialog.
    bool check_name(const QString &name, QWidget *confirmButton);

    // The submission checks in order; shows the first failure's text from
    // `texts` on the message page and returns false, or returns true.
    bool check_submission(const QString &password, const QString &confirmation,
                          bool confirmationInUse, const PasswordRules::SCheckTexts &texts);
    // Shows the text of a failed `check` and returns false; true for a pass.
    bool report_check(PasswordRules::ECheck check, const PasswordRules::SCheckTexts &texts);

    PasswordRules::EStrength strength() const { return m_eStrength; }
    // Full texts (what the tool tips show), whatever the elision.
    QString messageText() const;
    QString levelText() const;

    QLabel *messageLabel() const { return m_pMessageLabel; }
    QLabel *levelLabel() const { return m_pLevelLabel; }
    QWidget *messagePage() const { return m_pMessagePage; }
    QWidget *strengthPage() const { return m_pStrengthPage; }
    // Strength bar 0..2, or null without a strength page.
    QWidget *bar(int index) const;

public Q_SLOTS:
    // Re-elides both labels from their full texts when `key` is
    // "systemFontSize"; other keys are ignored.
    void set_lableCheckText(const QString &key);

private:
    void init(int messageWidth, int levelWidth, const QString &levelText);
    void set_labelText(QLabel *label, const QString &text);
    void set_strength(PasswordRules::EStrength level);
    static void enable(QWidget *button, bool enabled);

    BoxFontWatcher *m_pFontWatcher = nullptr;
    QMap<QLabel *, QString> m_mapLabelTexts;
    QMap<QLabel *, int> m_mapLabelWidths;
    QWidget *m_pMessagePage = nullptr;
    QLabel *m_pMessageLabel = nullptr;
    QWidget *m_pStrengthPage = nullptr;
    QLabel *m_pLevelLabel = nullptr;
    QWidget *m_pBars[3] = {nullptr, nullptr, nullptr};
    PasswordRules::EStrength m_eStrength = PasswordRules::eStrengthNone;
};
