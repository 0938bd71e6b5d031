// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswordStrengthMeter.h"

#include "BoxFontWatcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

// Builds both pages; the strength page exists only when levelWidth is positive.
PasswordStrengthMeter::PasswordStrengthMeter(int messageWidth, int levelWidth,
                                             const QString &levelText, QWidget *parent)
    : QStackedWidget(parent)
{
    init(messageWidth, levelWidth, levelText);
}

PasswordStrengthMeter::PasswordStrengthMeter(int messageWidth, QWidget *parent)
    : QStackedWidget(parent)
{
    // A levelWidth of 0 builds no strength page, bars or level label; the methods that touch them
    // check for null.
    init(messageWidth, 0, QString());
}

void PasswordStrengthMeter::init(int messageWidth, int levelWidth, const QString &levelText)
{
    // Both pages get the same 40-pixel height, so switching pages does not move the surrounding
    // layout.
    setFixedHeight(40);
    m_pFontWatcher = new BoxFontWatcher(this);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this,
            &PasswordStrengthMeter::set_lableCheckText);

    m_pMessagePage = new QWidget(this);
    m_pMessageLabel = new QLabel(m_pMessagePage);
    m_pMessageLabel->setMinimumHeight(40);
    QPalette red = m_pMessageLabel->palette();
    red.setColor(QPalette::Text, Qt::red);
    // Labels draw with WindowText; both roles carry the red so that styles
    // using either show it.
    red.setColor(QPalette::WindowText, Qt::red);
    m_pMessageLabel->setPalette(red);
    auto *messageRow = new QHBoxLayout(m_pMessagePage);
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->addWidget(m_pMessageLabel);
    addWidget(m_pMessagePage);
    // Registered with an empty text so that a font change refits the message line from the start.
    m_mapLabelTexts.insert(m_pMessageLabel, QString());
    m_mapLabelWidths.insert(m_pMessageLabel, messageWidth);

    if (levelWidth > 0) {
        m_pStrengthPage = new QWidget(this);
        m_pStrengthPage->setAutoFillBackground(true);
        m_pStrengthPage->setBackgroundRole(QPalette::Button);
        auto *row = new QHBoxLayout(m_pStrengthPage);
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(2);
        // Fills each of the three bar slots, so every bar exists when the strength page does.
        for (auto &bar : m_pBars) {
            bar = new QWidget(m_pStrengthPage);
            bar->setFixedSize(40, 5);
            // Style sheets need this to paint a plain QWidget's background.
            bar->setAttribute(Qt::WA_StyledBackground);
            // The bars start uncoloured, as at strength none.
            bar->setStyleSheet(PasswordRules::barStyleSheet(PasswordRules::eStrengthNone, 0));
            row->addWidget(bar);
        }
        row->addSpacing(10);
        m_pLevelLabel = new QLabel(m_pStrengthPage);
        row->addWidget(m_pLevelLabel);
        row->addStretch();
        addWidget(m_pStrengthPage);
        // The width must be in the map before set_labelText, which reads it from there.
        m_mapLabelWidths.insert(m_pLevelLabel, levelWidth);
        set_labelText(m_pLevelLabel, levelText);
    }
    // The message page is shown first, whichever constructor ran.
    setCurrentWidget(m_pMessagePage);
}

QWidget *PasswordStrengthMeter::bar(int index) const
{
    // Null for an index outside 0..2, and for every index when there is no strength page.
    return index >= 0 && index < 3 ? m_pBars[index] : nullptr;
}

QString PasswordStrengthMeter::messageText() const
{
    return m_mapLabelTexts.value(m_pMessageLabel);
}

QString PasswordStrengthMeter::levelText() const
{
    return m_pLevelLabel ? m_mapLabelTexts.value(m_pLevelLabel) : QString();
}

void PasswordStrengthMeter::set_labelText(QLabel *label, const QString &text)
{
    // A null label is ignored, so set_strength can call this on a meter without a level label.
    if (!label)
        return;
    // The full text is stored first, so a later font change refits from it.
    m_mapLabelTexts.insert(label, text);
    m_pFontWatcher->set_lableText(label, text, m_mapLabelWidths.value(label));
}

void PasswordStrengthMeter::show_message(const QString &text)
{
    // Switches to the message page even for an empty text; clear_message empties the line without
    // switching.
    setCurrentWidget(m_pMessagePage);
    set_labelText(m_pMessageLabel, text);
}

void PasswordStrengthMeter::clear_message()
{
    set_labelText(m_pMessageLabel, QString());
}

void PasswordStrengthMeter::show_messagePage()
{
    setCurrentWidget(m_pMessagePage);
}

void PasswordStrengthMeter::show_strengthPage()
{
    if (m_pStrengthPage)
        setCurrentWidget(m_pStrengthPage);
}

void PasswordStrengthMeter::set_strength(PasswordRules::EStrength level)
{
    m_eStrength = level;
    for (int i = 0; i < 3; ++i) {
        // The null check skips the bars on a meter without a strength page.
        if (m_pBars[i])
            m_pBars[i]->setStyleSheet(PasswordRules::barStyleSheet(level, i));
    }
    switch (level) {
    case PasswordRules::eStrengthLow:
        set_labelText(m_pLevelLabel, tr("Low password strength"));
        break;
    case PasswordRules::eStrengthMedium:
        set_labelText(m_pLevelLabel, tr("Medium password strength"));
        break;
    case PasswordRules::eStrengthHigh:
        set_labelText(m_pLevelLabel, tr("High password strength"));
        break;
    case PasswordRules::eStrengthNone:
        set_labelText(m_pLevelLabel, QString());
        break;
    }
}

void PasswordStrengthMeter::enable(QWidget *button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

// Returns whether the password is acceptable while typing and sets Confirm to match. Example:
// "abc123" is allowed, 6 characters long and has two classes, so it shows medium on the strength
// page and enables Confirm.
bool PasswordStrengthMeter::evaluate_password(const QString &password, QWidget *confirmButton)
{
    const bool allowed = PasswordRules::is_passwordAllowed(password);

    // Resetting first removes the previous bars and message and returns to the message page, so
    // each evaluation starts clean.
    set_strength(PasswordRules::eStrengthNone);
    show_message(QString());

    if (password.isEmpty()) {
        // An empty password is not refused while typing; check_submission refuses it on Confirm.
        enable(confirmButton, true);
        return true;
    }
    if (!allowed) {
        show_message(tr("Invaild password"));
        enable(confirmButton, false);
        return false;
    }
    const PasswordRules::EStrength level = PasswordRules::get_strength(password);
    // An allowed but short password such as "abc" gives none, so the empty message page stays and
    // Confirm stays enabled.
    if (level != PasswordRules::eStrengthNone && m_pStrengthPage) {
        set_strength(level);
        show_strengthPage();
    }
    // Too short is refused on Confirm, not while typing.
    enable(confirmButton, true);
    return true;
}

bool PasswordStrengthMeter::evaluate_nameAndPassword(const QString &name, const QString &password,
                                                     QWidget *confirmButton)
{
    // The name is checked first; an invalid name disables Confirm without evaluating the password.
    if (!PasswordRules::is_nameAcceptable(name)) {
        show_message(tr("Invaild name"));
        enable(confirmButton, false);
        return false;
    }
    return evaluate_password(password, confirmButton);
}

// The same acceptance rules as the evaluate methods, but no strength is shown; when both are
// wrong, only the name message appears.
bool PasswordStrengthMeter::check_nameAndPassword(const QString &name, const QString &password,
                                                  QWidget *confirmButton)
{
    const bool nameOk = PasswordRules::is_nameAcceptable(name);
    const bool passwordOk = PasswordRules::is_passwordAcceptable(password);
    if (!nameOk)
        show_message(tr("Invaild name"));
    else if (!passwordOk)
        show_message(tr("Invaild password"));
    else
        clear_message();
    enable(confirmButton, nameOk && passwordOk);
    return nameOk && passwordOk;
}

bool PasswordStrengthMeter::check_name(const QString &name, QWidget *confirmButton)
{
    const bool ok = PasswordRules::is_nameAcceptable(name);
    if (ok)
        clear_message();
    else
        show_message(tr("Invaild name"));
    enable(confirmButton, ok);
    return ok;
}

bool PasswordStrengthMeter::report_check(PasswordRules::ECheck check,
                                         const PasswordRules::SCheckTexts &texts)
{
    // A passed check leaves the message line as it is.
    if (check == PasswordRules::eCheckPassed)
        return true;
    show_message(texts.text(check));
    return false;
}

bool PasswordStrengthMeter::check_submission(const QString &password, const QString &confirmation,
                                             bool confirmationInUse,
                                             const PasswordRules::SCheckTexts &texts)
{
    // Runs the submission checks in their order (empty, short, confirmation empty, confirmation
    // different) and shows the first failure in the dialog's own wording.
    return report_check(PasswordRules::check_newPassword(password, confirmation, confirmationInUse),
                        texts);
}

void PasswordStrengthMeter::set_lableCheckText(const QString &key)
{
    // Only the "systemFontSize" key triggers a refit; every label that has a stored text is
    // refitted at its registered width.
    if (key != QLatin1String("systemFontSize"))
        return;
    for (auto it = m_mapLabelTexts.cbegin(); it != m_mapLabelTexts.cend(); ++it)
        m_pFontWatcher->set_lableText(it.key(), it.value(), m_mapLabelWidths.value(it.key()));
}
