// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxDropDialog.h"

#include <QMap>
#include <QString>

class BoxFontWatcher;
class BoxLoriatList;
class CTitleBar;
class QLabel;
class QPushButton;
class TabLineEdit;

// Asks before a box is locked.
//
// The warning form (eWarningMode) only asks, within the constructor, with a
// standard message box; get_Lock() then tells the answer and the dialog
// itself is never shown.
//
// The list form (eFileListMode) shows the files programs still hold open in
// the box, refreshed every second. "Enforce" has wardend kill those programs
// and finishes with eEnforced; "Cancel", Escape and the title bar's close
// button finish with eCancelled. The caller locks the box on eEnforced only.
class UmountBoxDialog : public BoxDropDialog
{
    Q_OBJECT
public:
    enum EMode {
        eWarningMode = 0,
        eFileListMode = 1,
    };
    // Answers of the warning form.
    enum ELock {
        eLockEnforce = 0,
        eLockCancel = 1,
    };
    // exec() results of the list form.
    enum EResult {
        eCancelled = -2,
        eEnforced = 2,
    };

    UmountBoxDialog(QWidget *parent, const QString &boxName, int mode);
    ~UmountBoxDialog() override;

    int get_Lock() const { return m_nLock; }

    // The refresh period of the list form, in milliseconds.
    static constexpr int kRefreshMs = 1000;

public Q_SLOTS:
    void slot_Okbtnclicked();
    void slot_Cancleclicked();
    void set_lineeditCheckText(QString str);

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askWarning(QWidget *parent);
    void initUI();
    void initConnections();
    void showCount();
    void showList(bool shown);
    void logHoldersLeft(const QString &boxPath);

    QString m_boxName;
    int m_nMode;
    int m_nLock = eLockCancel;
    CTitleBar *m_pTitleBar = nullptr;
    BoxFontWatcher *m_pFontWatcher = nullptr;
    TabLineEdit *m_pCountEdit = nullptr;
    QLabel *m_pTextLabel = nullptr;
    QLabel *m_pWarningLabel = nullptr;
    BoxLoriatList *m_pList = nullptr;
    QPushButton *m_pEnforceBtn = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
    int m_nTimer = 0;
    QMap<QWidget *, QString> m_fullTexts;
};
