// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

#include <QMap>
#include <QString>

class BoxFontWatcher;
class CTitleBar;
class ModuleSwitchButton;
class PasswordStrengthMeter;
class PswLineEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Gives an encrypted box a new password. The user proves the right to do so
// by typing the current password, or by importing the key file saved when
// the first encrypted box was made. The dialog locks the box if it is
// unlocked, checks the proof and the new password, changes the password and
// unlocks the box again with the new one; any refusal leaves it locked.
//
// exec() gives eChanged when the password was changed, eCancelled when the
// user cancels or closes the dialog. A box that cannot be read shows only a
// notice that names it and closes with eCancelled.
class BoxPasswdSetting : public BoxDropDialog
{
    Q_OBJECT
public:
    enum EResult { eCancelled = 0, eChanged = 2 };

    BoxPasswdSetting(QWidget *parent, QString boxName, bool useKistSM);
    ~BoxPasswdSetting() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void slot_Okbtnclicked();
    void slot_Cancleclicked();
    void slot_DisplayBtnClicked();
    void slot_passMonitorChange(bool status);
    void set_lableCheckText(QString str);
    void slot_textChangedStatus();
    void set_lineeditCheckText(QString str);
    void set_lineedit();

private:
    // The secret-key path; 0 when the password was changed.
    int change_PasswdByPsw(int mounted);
    void change_PswSuccess();
    void init_UI();
    void init_Connections();
    void slot_modeChanged(bool byPassword);
    void show_error(const QString &text);
    void set_keyFileText(const QString &text);

    QString m_strBoxName;
    QString m_strKeyPath;
    QString m_strKey;
    bool m_bKistSM;
    bool m_bByPassword = true;
    bool m_bConfirmInUse = true;
    bool m_bMountedAtOpen = false;
    bool m_bBuilt = false;
    QMap<QLineEdit *, QString> m_mapLineEditTexts;

    BoxFontWatcher *m_pFontWatcher = nullptr;
    CTitleBar *m_pTitleBar = nullptr;
    ModuleSwitchButton *m_pModeSwitch = nullptr;
    QLineEdit *m_pNameEdit = nullptr;
    QLabel *m_pProofLabel = nullptr;
    QStackedWidget *m_pProofStack = nullptr;
    PswLineEdit *m_pOldPswEdit = nullptr;
    QWidget *m_pKeyPage = nullptr;
    QLineEdit *m_pKeyFileEdit = nullptr;
    QPushButton *m_pImportBtn = nullptr;
    PswLineEdit *m_pNewPswEdit = nullptr;
    QLabel *m_pConfirmLabel = nullptr;
    PswLineEdit *m_pConfirmEdit = nullptr;
    PasswordStrengthMeter *m_pMeter = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    QPushButton *m_pOkBtn = nullptr;
};
