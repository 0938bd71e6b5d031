// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

#include <QMap>
#include <QString>

class BoxFontWatcher;
class CTitleBar;
class PasswordStrengthMeter;
class PswLineEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Gives a box a new name and does the whole change itself: for an encrypted
// box it checks the password, locks the box if it is unlocked, renames it
// and unlocks it again under the new name.
//
// exec() gives eRenamed when the box was renamed (and unlocked again if it
// was unlocked), eCancelled when the user cancels or closes the dialog. A
// box that cannot be read shows only a notice that names it and closes with
// eCancelled.
class BoxRenameDialog : public BoxDropDialog
{
    Q_OBJECT
public:
    enum EResult { eCancelled = 0, eRenamed = 2 };

    BoxRenameDialog(QWidget *parent, const QString &boxName, bool useKistSM);
    ~BoxRenameDialog() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void slot_Okbtnclicked();
    void slot_Cancleclicked();
    void slot_nameTextChange();
    void set_lableCheckText(QString str);

private:
    void set_lineedit();
    void init_UI();
    void initConnections();
    void show_error(const QString &text);

    QString m_strBoxName;
    bool m_bKistSM;
    bool m_bMountedAtOpen = false;
    bool m_bBuilt = false;
    QMap<QLineEdit *, QString> m_mapLineEditTexts;

    BoxFontWatcher *m_pFontWatcher = nullptr;
    CTitleBar *m_pTitleBar = nullptr;
    QLineEdit *m_pNameEdit = nullptr;
    QLineEdit *m_pNewNameEdit = nullptr;
    QLabel *m_pPasswordLabel = nullptr;
    PswLineEdit *m_pPasswordEdit = nullptr;
    PasswordStrengthMeter *m_pMeter = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    QPushButton *m_pOkBtn = nullptr;
};
