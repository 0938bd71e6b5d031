// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxItem.h"
#include "OperationFactory.h"
#include "Watcher.h"

#include <QSet>
#include <QWidget>

class BoxBlankPage;
class BoxTableWidget;
class PrivateBoxListWidget;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class TitleBar;

// The manager's main window: the user's boxes as icons or as a table, a
// welcome page while there is none, and every action on a box. It reloads
// whenever another process announces a change in "/tmp/box-watcher".
class Vaultry : public QWidget, public Watcher
{
    Q_OBJECT

public:
    explicit Vaultry(QWidget *parent = nullptr);
    ~Vaultry() override;

    // Announces a change made here to every other manager window. Returns 0,
    // or 1 when the notification file cannot be opened.
    int notifyBoxWatcher();

Q_SIGNALS:
    void signal_firstBlankPage(bool state);
    void signal_firstTableWidget(bool state);
    void signal_resetPage(bool state);

public Q_SLOTS:
    void slot_close();
    void slot_minimize();
    void slot_newBtnClicked(bool clicked);
    void slot_delBtnClicked(bool clicked);
    void slot_lockedBtnClicked(bool clicked);
    void slot_crypto_mount_box();
    void slot_crypto_umount_box();
    void slot_rename_box();
    void slot_open_box();
    void slot_renameBtnClicked(bool clicked);
    void slot_showNewCharacter();
    void slot_about_us();
    void slot_Exit();
    void set_default_theme();
    void set_light_theme();
    void set_dark_theme();
    void slot_show_icon_mode(bool clicked);
    void slot_show_table_mode(bool clicked);
    void slot_box_list_current_row_changed(int row);
    void slot_right_menu_func_triggered(int func);
    void slot_update_display(QString path);
    void on_clost_btn_clicked();
    void slot_recv_app_message(QString msg);
    void slot_tabViewMode(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void slot_homeDirChanged(const QString &path);
    void slot_readBoxWatcher();
    // The desktop gave up on opening `url` (a box folder, the manual).
    void slot_openFailed(const QUrl &url);

private:
    void initUI();
    void initConnections();
    BoxTableWidget *tablePage();
    void connectTablePageState();
    void applyThemeSetting();
    void updateStatus(bool forBox, const BoxItem &box);
    void updatePageState();
    void reloadIconPage(bool selectFirst);
    void refreshView();
    void showIconOrWelcome();
    void clearIconSelection();
    // The selected box of the active view; an empty name means none.
    BoxItem selectedBox();
    // Runs one operation on `boxName` (ignored for "new") and gives its result.
    int runOperation(Box::COperationFactory::EOperation kind, const QString &boxName);
    // Table mode: reload and select `name`; icon mode: reload keeping the
    // current box. Either way the status line shows the box.
    void reloadShowingBox(const QString &name);
    void showAboutDialog(const QPoint &at);
    // A failure the user must read, centred on the window.
    void showFailure(const QString &text);
    void openLocalManual();
    // The shared notice file and the user's own channel.
    QStringList noticeFiles() const;
    bool isNoticeFile(const QString &path) const;
    // Watches every notice file there is, and the folder of each missing one.
    void armNoticeWatch();
    void rewatchBoxWatcher(const QString &path);
    // Reloads once after the settling delay; `source` is a notice file or
    // the box folder.
    void scheduleRefresh(const QString &source);
    // Starts watching ~/.box; true when it was not watched before.
    bool watchBoxFolder();
    // The entries of ~/.box with their modes: what a box change alters.
    QString boxFolderState() const;

    // Which page the slider shows: icons at and above kIconModeThreshold.
    enum ViewMode { IconView = 0, TableView = 1 };
    ViewMode m_viewMode = IconView;
    bool m_bPageStateConnected = false;

    TitleBar *m_titleBar = nullptr;
    QMenu *m_mainMenu = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_iconContainer = nullptr;
    PrivateBoxListWidget *m_iconPage = nullptr;
    BoxBlankPage *m_blankPage = nullptr;
    BoxTableWidget *m_tablePage = nullptr;
    QWidget *m_statusRow = nullptr;
    QLabel *m_statusLabel = nullptr;
    QToolButton *m_lockStateBtn = nullptr;
    QSlider *m_viewSlider = nullptr;
    QFileSystemWatcher *m_boxWatcher = nullptr;
    QFileSystemWatcher *m_homeWatcher = nullptr;
    QTimer *m_notifyTimer = nullptr;
    QString m_homePath;
    QString m_boxDir;
    QString m_userChannel;
    QSet<QString> m_noticeWasMissing;
    QSet<QString> m_pendingNotices;
    bool m_boxFolderSeen = false;
    QString m_boxFolderState;
};
