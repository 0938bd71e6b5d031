// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

#include <QString>

class BoxFontWatcher;
class CTitleBar;
class PasswordStrengthMeter;
class PswLineEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace odk {
class KSwitchButton;
}

// Names a new box, plain or encrypted, and creates it through the engine.
// The first encrypted box of a user also creates the user's global key,
// which get_PswTxt() then holds for the key-file offer.
//
// exec() gives eCancelled (0) when the user leaves, eCreated (2) for a box
// made with an existing global key or none needed, eCreatedWithGlobalKey (3)
// when this run also made the global key. Every refusal and failure is shown
// on the message line and keeps the dialog open with its fields.
class BoxCreateDialog : public BoxDropDialog
{
    Q_OBJECT
public:
    enum EResult { eCancelled = 0, eCreated = 2, eCreatedWithGlobalKey = 3 };

    // `useKistSM` selects the kistsm back end for creating the box and key.
    BoxCreateDialog(QWidget *parent, bool useKistSM);
    ~BoxCreateDialog() override;

    QString get_PswTxt();

Q_SIGNALS:
    void send_GlobalKey(QString key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void slot_Okbtnclicked();
    void slot_Cancleclicked();
    void slot_checkedChanged(bool status);
    void slot_textChangedStatus();
    void slot_passMonitorChange(bool status);
    void slot_nameTextChange();
    void set_lableCheckText(QString str);

private:
    void initUI();
    void initConnections();
    QLabel *makeLabel(const QString &text, int height);
    void set_passwordRowsVisible(bool visible);
    // The password the live checks look at: none while the box is plain, so
    // that what the hidden fields hold cannot block a plain box.
    QString livePassword() const;
    int create_encryptBox(const QString &name, const QString &password);
    void fail(const QString &text);

    bool m_bUseKistSM;
    QString m_strPswTxt;
    bool m_bConfirmInUse = true;

    CTitleBar *m_pTitleBar = nullptr;
    BoxFontWatcher *m_pFontWatcher = nullptr;
    QLineEdit *m_pNameEdit = nullptr;
    odk::KSwitchButton *m_pEncryptSwitch = nullptr;
    QLabel *m_pPasswordLabel = nullptr;
    PswLineEdit *m_pPasswordEdit = nullptr;
    QLabel *m_pPasswordSpacer = nullptr;
    QLabel *m_pConfirmLabel = nullptr;
    PswLineEdit *m_pConfirmEdit = nullptr;
    PasswordStrengthMeter *m_pMeter = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    QPushButton *m_pOkBtn = nullptr;
};
