// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

class EyeClickLabel;

// A password field with an eye at its right end that shows or masks the
// text. enabled_Signal(false) tells that the password is now shown in clear,
// enabled_Signal(true) that it is masked again; dialogs use it to drop or
// bring back their confirmation field.
//
// The text is wiped when the field is destroyed, not when its dialog closes:
// operations read the password from a dialog after exec() has returned.
// Copies handed out through text() are their holders' to wipe.
class PswLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit PswLineEdit(QWidget *parent = nullptr);
    ~PswLineEdit() override;

    // Back to the masked state, without a signal.
    void set_iconRestore();
    bool isPasswordShown() const { return m_bShown; }
    EyeClickLabel *eyeLabel() const { return m_pEyeLabel; }

Q_SIGNALS:
    void enabled_Signal(bool status);

public Q_SLOTS:
    void slot_psw_visiable_btn_clicked();

private:
    void showEye(bool shown);

    EyeClickLabel *m_pEyeLabel = nullptr;
    bool m_bShown = false;
};
