// SPDX-License-Identifier: GPL-3.0-or-later
#include "Vaultry.h"

#include "AboutDialog.h"
#include "BoxBlankPage.h"
#include "BoxListReader.h"
#include "BoxMessageBox.h"
#include "BoxOpener.h"
#include "BoxProxyOpreation.h"
#include "BoxTableWidget.h"
#include "BundledImage.h"
#include "BusyCursor.h"
#include "DesktopOpener.h"
#include "Engine.h"
#include "ManagerLogging.h"
#include "Operation.h"
#include "PlainToolTip.h"
#include "PrivateBoxListWidget.h"
#include "RightButtonMenu.h"
#include "SafeFile.h"
#include "StartupHelpers.h"
#include "TitleBar.h"
#include "Translation.h"
#include "UserInfo.h"

#include <KX11Extras>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opened when the guide service is absent or fails, and directly by F1.
const char kLocalManual[] = "/usr/share/safedesk/Ondrel文件保护箱帮助手册.pdf";
// Joined with the real uid in slot_showNewCharacter to form the per-user bus name that is looked
// up.
const char kGuideService[] = "com.ondrelUserGuide.hotel";
// The user-guide service only has to show a window; a service that hangs
// must not freeze the manager for D-Bus's default 25 s.
const int kGuideCallTimeoutMs = 5000;
// Writers replace the notification file in more than one system call; the
// events of one change are taken together so that it causes one reload.
const int kNotifySettleMs = 50;
// Slider values below this pick the table view and values from it upwards the icon view; the
// slider starts exactly here, so the window opens in icon view.
const int kIconModeThreshold = 16;
} // namespace

// The watchers and the timer are made before initConnections, which connects to them; icon mode is
// then set up so that the first page shown is the icon page or the welcome page.
Vaultry::Vaultry(QWidget *parent)
    : QWidget(parent)
{
    m_boxWatcher = new QFileSystemWatcher(this);
    m_homeWatcher = new QFileSystemWatcher(this);
    m_notifyTimer = new QTimer(this);
    // Single shot with a fixed interval: scheduleRefresh starts it only while it is idle, so a
    // burst of notices ends in one slot_readBoxWatcher call at most 50 ms after the first.
    m_notifyTimer->setSingleShot(true);
    m_notifyTimer->setInterval(kNotifySettleMs);

    initUI();
    initConnections();
    slot_show_icon_mode(true);
    m_viewMode = IconView;
    // The table page is the costliest page and shows only in table mode:
    // it is built on the first turn of the event loop, while start-up's
    // authentication dialog is up, or earlier when something needs it.
    QTimer::singleShot(0, this, [this] { tablePage(); });
}

// Built once on first use and cached. Whether updatePageState or this accessor runs first, the
// state signals get connected exactly once: updatePageState connects them if the page already
// exists, and this does if the flag is already set.
BoxTableWidget *Vaultry::tablePage()
{
    if (m_tablePage)
        return m_tablePage;
    m_tablePage = new BoxTableWidget(m_stack);
    m_tablePage->setMinimumSize(940, 420);
    m_stack->addWidget(m_tablePage);
    connect(m_tablePage, &BoxTableWidget::signal_newBtnClicked, this, &Vaultry::slot_newBtnClicked);
    connect(m_tablePage, &BoxTableWidget::signal_delBtnClicked, this, &Vaultry::slot_delBtnClicked);
    connect(m_tablePage, &BoxTableWidget::signal_lockedBtnClicked, this, &Vaultry::slot_lockedBtnClicked);
    connect(m_tablePage, &BoxTableWidget::signal_mount_box_triggered, this, &Vaultry::slot_crypto_mount_box);
    connect(m_tablePage, &BoxTableWidget::signal_selected_item_changed, this,
            &Vaultry::slot_box_list_current_row_changed);
    connect(m_tablePage, &BoxTableWidget::signal_right_menu_func_triggered, this,
            &Vaultry::slot_right_menu_func_triggered);
    if (m_bPageStateConnected)
        connectTablePageState();
    return m_tablePage;
}

void Vaultry::connectTablePageState()
{
    connect(this, &Vaultry::signal_firstTableWidget, m_tablePage, &BoxTableWidget::slot_firstTableWidget);
    connect(this, &Vaultry::signal_resetPage, m_tablePage, &BoxTableWidget::slot_resetTableWidget);
}

Vaultry::~Vaultry() = default;

// With no stored key the default style is applied; 1 gives light, 2 gives dark, and any other
// stored number leaves the current style as it is.
void Vaultry::applyThemeSetting()
{
    QSettings settings;
    if (!settings.contains(QStringLiteral("theme-mode"))) {
        set_default_theme();
        return;
    }
    switch (settings.value(QStringLiteral("theme-mode")).toInt()) {
    case 1:
        set_light_theme();
        break;
    case 2:
        set_dark_theme();
        break;
    default:
        break;
    }
}

void Vaultry::initUI()
{
    applyThemeSetting();

    setWindowTitle(gtr("Dazi Dade"));
    setFixedSize(1000, 640);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Centres the fixed 1000x640 window in the available area: for 1920x1040 available at the
    // origin, the centre (960,520) minus the rect's centre (499,319) gives (461,201).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_titleBar = new TitleBar(this);
    m_titleBar->setFixedSize(1000, 40);
    m_titleBar->setTitle(gtr("Dazi Dade"));
    m_titleBar->setIcon(themedIcon(QStringLiteral("ondrel-vaultry"),
                                   QStringLiteral(":/images/image/logo.png")));
    // The main window never uses the return button, so it is hidden from the start.
    m_titleBar->returnButton()->hide();

    m_mainMenu = new QMenu(this);
    m_mainMenu->setObjectName(QStringLiteral("mainMenu"));
    m_mainMenu->setMinimumWidth(160);
    QAction *help = m_mainMenu->addAction(gtr("Help"));
    QAction *about = m_mainMenu->addAction(gtr("About"));
    QAction *exit = m_mainMenu->addAction(gtr("Exit"));
    // InstantPopup opens the menu on a plain click rather than after a press and hold.
    m_titleBar->menuButton()->setMenu(m_mainMenu);
    m_titleBar->menuButton()->setPopupMode(QToolButton::InstantPopup);
    // The menu button is an icon of its own; no extra arrow beside it.
    m_titleBar->menuButton()->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    connect(help, &QAction::triggered, this, &Vaultry::slot_showNewCharacter);
    // About opens at a fixed offset from the window's top-left corner, whereas slot_about_us
    // centres its dialog.
    connect(about, &QAction::triggered, this, [this] { showAboutDialog(pos() + QPoint(220, 10)); });
    connect(exit, &QAction::triggered, this, &Vaultry::on_clost_btn_clicked);

    // The stack starts with the icon container and the welcome page only; the table page joins it
    // when tablePage() first runs.
    m_stack = new QStackedWidget(this);
    m_iconContainer = new QWidget(m_stack);
    m_iconContainer->setObjectName(QStringLiteral("BoxListWidget"));
    // 940 is the window's 1000 pixels minus the content layout's 30-pixel margins on each side;
    // the status row below uses the same width.
    m_iconContainer->setFixedWidth(940);
    m_iconPage = new PrivateBoxListWidget(m_iconContainer);
    auto *iconLayout = new QVBoxLayout(m_iconContainer);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(m_iconPage);
    m_blankPage = new BoxBlankPage(m_stack);
    m_stack->addWidget(m_iconContainer);
    m_stack->addWidget(m_blankPage);

    m_statusRow = new QWidget(this);
    m_statusRow->setObjectName(QStringLiteral("BoxListWidget"));
    m_statusRow->setFixedSize(940, 40);
    m_statusLabel = new QLabel(m_statusRow);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // It shows box names, which must never be taken for markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_lockStateBtn = new QToolButton(m_statusRow);
    m_lockStateBtn->setObjectName(QStringLiteral("AttarToolBtn"));
    m_lockStateBtn->setAutoRaise(true);
    m_lockStateBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_lockStateBtn->setFocusPolicy(Qt::NoFocus);
    // It only shows the state of the selected box.
    m_lockStateBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_viewSlider = new QSlider(Qt::Horizontal, m_statusRow);
    m_viewSlider->setObjectName(QStringLiteral("viewSlider"));
    m_viewSlider->setRange(0, 100);
    m_viewSlider->setFixedWidth(102);
    // Starts on the threshold, the lowest value that still means icon view, so no view change
    // fires here.
    m_viewSlider->setValue(kIconModeThreshold);
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(m_statusLabel);
    statusLayout->addSpacing(8);
    statusLayout->addWidget(m_lockStateBtn);
    statusLayout->addStretch();
    statusLayout->addSpacing(8);
    statusLayout->addWidget(m_viewSlider);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(30, 20, 30, 10);
    content->setSpacing(0);
    content->addWidget(m_stack);
    // The stretch keeps the status row at the bottom whatever height the current page needs.
    content->addStretch();
    content->addWidget(m_statusRow);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_titleBar);
    main->addLayout(content);

    // Starts on the welcome page with a count status; the constructor's slot_show_icon_mode then
    // chooses the real page.
    m_stack->setCurrentWidget(m_blankPage);
    updateStatus(false, BoxItem());
    updatePageState();
}

void Vaultry::initConnections()
{
    // Only the program installs the opener; without it the desktop's
    // verdict is not known.
    if (DesktopOpener *opener = DesktopOpener::instance())
        connect(opener, &DesktopOpener::signal_openFailed, this, &Vaultry::slot_openFailed);
    m_userChannel = QFile::decodeName(BoxProxyOpreation::userChannelPath());
    if (!m_userChannel.isEmpty()) {
        // Made now so that it is watched from the start; only we use it.
        const int fd = Box::SafeFile::open(QFile::encodeName(m_userChannel), O_RDONLY, 0600);
        // Only the descriptor is closed; if the open fails nothing is reported here, and
        // armNoticeWatch below watches the file's folder for it instead.
        if (fd >= 0)
            ::close(fd);
    }
    // Armed before the signals are connected; a notice file missing now is remembered, so its
    // later appearance triggers a refresh of its own.
    armNoticeWatch();
    connect(m_boxWatcher, &QFileSystemWatcher::fileChanged, this, &Vaultry::slot_update_display);
    // Only watched while a notice file is missing, to see it come back.
    connect(m_boxWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { armNoticeWatch(); });
    connect(m_notifyTimer, &QTimer::timeout, this, &Vaultry::slot_readBoxWatcher);

    // Finding the home waits until the event loop runs (the authentication
    // dialog's), so it does not delay the dialog.
    QTimer::singleShot(0, this, [this] {
        m_homePath = userHomePath();
        if (!QDir(m_homePath).exists())
            qCDebug(lcManager) << m_homePath << " is not exist";
        m_homeWatcher->addPath(m_homePath);
        // The library keeps the boxes under $HOME, which is normally the
        // same folder; where it is not, watch both.
        m_boxDir = QDir::homePath() + QStringLiteral("/.box");
        const QString boxParent = QFileInfo(m_boxDir).path();
        // canonicalFilePath is empty for a missing folder, so when both are missing they compare
        // equal and only the home path is watched.
        if (QFileInfo(boxParent).canonicalFilePath() != QFileInfo(m_homePath).canonicalFilePath())
            m_homeWatcher->addPath(boxParent);
        watchBoxFolder();
        // Baseline for slot_readBoxWatcher: later folder events that leave this listing unchanged
        // cause no reload.
        m_boxFolderState = boxFolderState();
    });
    connect(m_homeWatcher, &QFileSystemWatcher::directoryChanged, this, &Vaultry::slot_homeDirChanged);

    connect(m_titleBar->closeButton(), &QToolButton::clicked, this, &Vaultry::slot_close);
    connect(m_titleBar->minimizeButton(), &QToolButton::clicked, this, &Vaultry::slot_minimize);

    // The icon page and the welcome page feed the same slots, so each action works on whatever
    // selectedBox() finds, whichever page sent it.
    connect(m_iconPage, &PrivateBoxListWidget::signal_newBtnClicked, this, &Vaultry::slot_newBtnClicked);
    connect(m_blankPage, &BoxBlankPage::signal_newBtnClicked, this, &Vaultry::slot_newBtnClicked);
    connect(m_iconPage, &PrivateBoxListWidget::signal_delBtnClicked, this, &Vaultry::slot_delBtnClicked);
    connect(m_blankPage, &BoxBlankPage::signal_delBtnClicked, this, &Vaultry::slot_delBtnClicked);
    connect(m_iconPage, &PrivateBoxListWidget::signal_lockedBtnClicked, this, &Vaultry::slot_lockedBtnClicked);
    connect(m_blankPage, &BoxBlankPage::signal_lockedBtnClicked, this, &Vaultry::slot_lockedBtnClicked);

    connect(m_iconPage, &PrivateBoxListWidget::signal_mount_box_triggered, this, &Vaultry::slot_crypto_mount_box);
    connect(m_iconPage, &PrivateBoxListWidget::signal_selected_item_changed, this,
            &Vaultry::slot_box_list_current_row_changed);
    connect(m_iconPage, &PrivateBoxListWidget::signal_right_menu_func_triggered, this,
            &Vaultry::slot_right_menu_func_triggered);

    connect(m_viewSlider, &QSlider::valueChanged, this, &Vaultry::slot_tabViewMode);
}

// ---- status line and pages ------------------------------------------------

void Vaultry::updateStatus(bool forBox, const BoxItem &box)
{
    // With a box: its name elided to 300 pixels, the full text as tooltip, and the lock state
    // shown only when nEncrypted is 1. Without one: the box count of the current view.
    if (forBox) {
        const QString text = gtr("Dazi Dade: %1").arg(box.strName);
        m_statusLabel->setText(m_statusLabel->fontMetrics().elidedText(text, Qt::ElideRight, 300));
        m_statusLabel->setToolTip(plainToolTip(text));
        m_lockStateBtn->setText(box.nMounted ? gtr("UnLocked") : gtr("Locked"));
        m_lockStateBtn->setIcon(box.stateIcon());
        m_lockStateBtn->setVisible(box.nEncrypted == 1);
        return;
    }
    // In table view this goes through tablePage(), which builds the table page if it does not
    // exist yet.
    const int n = m_viewMode == TableView ? tablePage()->boxCount() : m_iconPage->boxCount();
    // Any count up to 1, zero included, takes the singular message id.
    const QString text = (n <= 1 ? gtr("Dazi Dade: %1 item") : gtr("Dazi Dade: %1 items")).arg(n);
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
    m_lockStateBtn->hide();
}

void Vaultry::updatePageState()
{
    // The first call makes the connections; every call afterwards only emits. The welcome page's
    // signal is always emitted last, whatever the view.
    if (!m_bPageStateConnected) {
        connect(this, &Vaultry::signal_firstBlankPage, m_blankPage, &BoxBlankPage::slot_firstBlankPage);
        m_bPageStateConnected = true;
        if (m_tablePage)
            connectTablePageState();
    }
    if (m_viewMode == IconView) {
        const bool hasBoxes = m_iconPage->boxCount() > 0;
        m_statusLabel->setVisible(hasBoxes);
        m_viewSlider->setVisible(hasBoxes);
    } else if (tablePage()->boxCount() == 0) {
        m_statusLabel->hide();
        m_viewSlider->hide();
        Q_EMIT signal_firstTableWidget(true);
    } else {
        Q_EMIT signal_resetPage(true);
        m_statusLabel->show();
        m_viewSlider->show();
    }
    Q_EMIT signal_firstBlankPage(true);
}

// An empty current name means the page has no current box, so the status falls back to the count.
void Vaultry::reloadIconPage(bool selectFirst)
{
    m_iconPage->reloadBoxes(selectFirst);
    const BoxItem box = m_iconPage->currentBox();
    if (!box.strName.isEmpty())
        updateStatus(true, box);
    else
        updateStatus(false, BoxItem());
}

void Vaultry::showIconOrWelcome()
{
    if (m_iconPage->boxCount() > 0)
        m_stack->setCurrentWidget(m_iconContainer);
    else
        m_stack->setCurrentWidget(m_blankPage);
}

void Vaultry::clearIconSelection()
{
    m_iconPage->clearBoxSelection();
    m_iconPage->updateToolButtons(false);
}

// Full reload for changes made outside this window, under a busy cursor because every box is read
// again.
void Vaultry::refreshView()
{
    const BusyCursor busy;
    // The baseline is taken together with the reload, so slot_readBoxWatcher compares later folder
    // states with what this view is about to show.
    m_boxFolderState = boxFolderState();
    if (m_viewMode == TableView) {
        tablePage()->reloadBoxes();
        BoxItem box;
        if (tablePage()->selectedBox(box) == 0)
            updateStatus(true, box);
        else
            updateStatus(false, BoxItem());
    } else {
        reloadIconPage(false);
        showIconOrWelcome();
    }
    updatePageState();
}

// The table's selectedBox returns 0 on success; any other value means no selection and gives an
// empty BoxItem, and an empty name skips the re-read.
BoxItem Vaultry::selectedBox()
{
    BoxItem box;
    if (m_viewMode == TableView) {
        if (tablePage()->selectedBox(box) != 0)
            return BoxItem();
    } else {
        box = m_iconPage->currentBox();
    }
    // What the view shows may be older than a change made elsewhere; act on
    // the box as it is now.
    const BusyCursor busy;
    if (!box.strName.isEmpty() && !BoxListReader::refresh(box))
        qCWarning(lcManager) << "cannot read the state of box" << box.strName << "again; using the listed one";
    return box;
}

// Used after an operation on `name`: the table reselects that box by name, while the icon view
// shows the page's current box after the reload and enables its tool buttons.
void Vaultry::reloadShowingBox(const QString &name)
{
    if (m_viewMode == TableView) {
        tablePage()->reloadBoxes();
        tablePage()->selectBoxByName(name);
        BoxItem box;
        if (tablePage()->selectedBox(box) == 0)
            updateStatus(true, box);
        else
            updateStatus(false, BoxItem());
    } else {
        reloadIconPage(false);
        const BoxItem box = m_iconPage->currentBox();
        m_iconPage->updateToolButtons(true);
        if (!box.strName.isEmpty())
            updateStatus(true, box);
        else
            updateStatus(false, BoxItem());
    }
}

// ---- actions --------------------------------------------------------------

int Vaultry::runOperation(Box::COperationFactory::EOperation kind, const QString &boxName)
{
    // A fresh factory and operation for every call; the unique_ptr deletes the operation on each
    // return path.
    Box::COperationFactory factory;
    std::unique_ptr<Box::COperation> operation(factory.construct_operation(kind, this));
    if (!operation) {
        qCWarning(lcManager) << "no operation of kind" << int(kind) << "for" << boxName;
        return Box::COperation::eFailed;
    }
    // Creating takes no existing box, so only the other kinds receive boxName.
    if (kind != Box::COperationFactory::eCreateBox)
        operation->m_boxName = boxName;
    const int result = operation->exec_operation();
    // The window reloads after its own operations: the box folder's events
    // for them are no news.
    m_boxFolderState = boxFolderState();
    return result;
}

void Vaultry::slot_newBtnClicked(bool clicked)
{
    Q_UNUSED(clicked)
    const int result = runOperation(Box::COperationFactory::eCreateBox, QString());
    // Cancel changes nothing at all; any other result but eDone only updates the page state.
    if (result == Box::COperation::eCancelled)
        return;
    if (result != Box::COperation::eDone) {
        updatePageState();
        return;
    }
    if (m_viewMode == TableView) {
        tablePage()->reloadBoxes();
        // The table selects whichever box the reader lists first after the reload; with an empty
        // list nothing is selected and the status shows the count.
        BoxListReader reader;
        reader.load(0, 0, 0);
        if (!reader.items.isEmpty())
            tablePage()->selectBoxByName(reader.items.first().strName);
        BoxItem box;
        if (tablePage()->selectedBox(box) == 0)
            updateStatus(true, box);
        else
            updateStatus(false, BoxItem());
    } else {
        // true asks the icon page to select its first box after the reload, which the status then
        // shows.
        reloadIconPage(true);
        showIconOrWelcome();
        const BoxItem box = m_iconPage->currentBox();
        if (!box.strName.isEmpty())
            updateStatus(true, box);
    }
    updatePageState();
}

void Vaultry::slot_delBtnClicked(bool clicked)
{
    Q_UNUSED(clicked)
    const BoxItem box = selectedBox();
    if (box.strName.isEmpty()) {
        showPromptMessage(gtr("Please select the Dazi Dade to be deleted! "), this);
        return;
    }
    Box::CEngine::getInstance();
    const int result = runOperation(Box::COperationFactory::eDeleteBox, box.strName);
    // Every result but eDone, cancellation included, ends in the failure message and leaves the
    // view unreloaded.
    if (result != Box::COperation::eDone) {
        showFailure(gtr("Dazi Dade \"%1\" failed to delete.").arg(box.strName));
        return;
    }
    qCInfo(lcManager, "删除保护箱%s成功\n", box.strName.toUtf8().constData());
    if (m_viewMode == TableView) {
        tablePage()->reloadBoxes();
        tablePage()->announceNoSelection();
    } else {
        reloadIconPage(false);
        showIconOrWelcome();
        clearIconSelection();
    }
    // After a deletion neither view has a selection, so the status always shows the count.
    updateStatus(false, BoxItem());
    updatePageState();
}

void Vaultry::slot_lockedBtnClicked(bool clicked)
{
    Q_UNUSED(clicked)
    const BoxItem box = selectedBox();
    if (box.strName.isEmpty()) {
        // The two message ids differ only by a trailing space, so each view keeps its own
        // translation.
        showPromptMessage(m_viewMode == TableView ? gtr("Please select the Dazi Dade that requires password setting ! ")
                                          : gtr("Please select the Dazi Dade that requires password setting !"),
                          this);
        return;
    }
    // The result is only logged: the view reloads whether the password was set, cancelled or
    // refused.
    const int result = runOperation(Box::COperationFactory::eSettingBox, box.strName);
    qCDebug(lcManager) << "status is " << result;
    if (m_viewMode == TableView) {
        tablePage()->reloadBoxes();
        tablePage()->selectBoxByName(box.strName);
        BoxItem now;
        if (tablePage()->selectedBox(now) == 0)
            updateStatus(true, now);
        else
            updateStatus(false, BoxItem());
    } else {
        reloadIconPage(false);
        updateStatus(true, box);
        m_iconPage->updateToolButtons(true);
    }
}

void Vaultry::slot_crypto_mount_box()
{
    const BoxItem box = selectedBox();
    if (box.strName.isEmpty()) {
        showPromptMessage(gtr("Please select the Dazi Dade to be mounted! "), this);
        return;
    }
    const int result = runOperation(Box::COperationFactory::eReleaseCryptBox, box.strName);
    // Goes on only after a successful unlock whose folder exists; the view is reloaded before the
    // folder is opened, and the other windows are notified only when opening returns 0.
    if (result != Box::COperation::eDone || !QDir(box.strPath).exists())
        return;
    reloadShowingBox(box.strName);
    if (BoxOpener::open(box.strPath) == 0)
        notifyBoxWatcher();
}

void Vaultry::slot_crypto_umount_box()
{
    const BoxItem box = selectedBox();
    if (box.strName.isEmpty()) {
        showPromptMessage(gtr("Please select the Dazi Dade to be Locked! "), this);
        return;
    }
    const int result = runOperation(Box::COperationFactory::eLockBox, box.strName);
    // Cancel does nothing; eFailed shows a box with no parent, so it is not centred on this
    // window; every other result counts as locked and notifies the other windows.
    if (result == Box::COperation::eCancelled)
        return;
    if (result == Box::COperation::eFailed) {
        showPromptMessage(gtr("Dazi Dade Locked failed"), nullptr);
        return;
    }
    reloadShowingBox(box.strName);
    notifyBoxWatcher();
}

void Vaultry::slot_rename_box()
{
    const BoxItem box = selectedBox();
    if (box.strName.isEmpty()) {
        showPromptMessage(gtr("Please select the Dazi Dade that needs to be renamed! "), this);
        return;
    }
    // The result is only logged; the view reloads and drops its selection whatever happened.
    const int result = runOperation(Box::COperationFactory::eRenameBoxInManager, box.strName);
    qCDebug(lcManager) << "rename result" << result;
    if (m_viewMode == TableView) {
        tablePage()->reloadBoxes();
        tablePage()->announceNoSelection();
    } else {
        reloadIconPage(false);
        // Renaming the only box can fail after a concurrent deletion; never
        // leave an empty icon page on screen.
        showIconOrWelcome();
        clearIconSelection();
    }
    updateStatus(false, BoxItem());
}

void Vaultry::slot_open_box()
{
    const BoxItem box = selectedBox();
    if (box.strName.isEmpty()) {
        showPromptMessage(m_viewMode == TableView ? gtr("Please select the Dazi Dade that requires password setting ! ")
                                          : gtr("Please select the Dazi Dade that requires password setting !"),
                          this);
        return;
    }
    // isLocked reads the state selectedBox just re-read, not the listed one.
    if (box.isLocked()) {
        // Locked since the list was read: unlocking asks for the password.
        slot_crypto_mount_box();
        return;
    }
    const QByteArray name = box.strName.toUtf8();
    // 0 is success and -1 a missing path, anything else a plain failure; nothing is shown to the
    // user here, and a desktop that refuses the folder reports through slot_openFailed.
    switch (BoxOpener::open(box.strPath)) {
    case 0:
        qCInfo(lcManager, "保护箱%s打开成功", name.constData());
        break;
    case -1:
        qCCritical(lcManager, "打开保护箱%s失败，路径不存在\n", name.constData());
        break;
    default:
        qCInfo(lcManager, "保护箱%s打开失败", name.constData());
        break;
    }
}

void Vaultry::slot_openFailed(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // For a folder the opener's marker is discarded before the message; a URL that is not a local
    // file is reported in its full text form.
    if (QFileInfo(path).isDir())
        BoxOpener::discard_marker();
    showFailure(QFileInfo(path).isDir() ? gtr("The desktop could not open the folder %1.").arg(path)
                                        : gtr("The desktop could not open %1.").arg(path));
}

// Centred with the operation helper, unlike showPromptMessage, which centres by the parent's
// geometry.
void Vaultry::showFailure(const QString &text)
{
    auto *message = new BoxMessageBox(this);
    Box::COperation::moveToWidgetCenter(this, message);
    message->showMessage(2, text);
}

void Vaultry::slot_renameBtnClicked(bool clicked)
{
    Q_UNUSED(clicked)
}

// Share, CreatePassword and RemovePassword reach the default branch and do nothing here.
void Vaultry::slot_right_menu_func_triggered(int func)
{
    switch (func) {
    case RightButtonMenu::Unlock:
        slot_crypto_mount_box();
        break;
    case RightButtonMenu::Lock:
        slot_crypto_umount_box();
        break;
    case RightButtonMenu::PasswordSetting:
        slot_lockedBtnClicked(true);
        break;
    case RightButtonMenu::Delete:
        slot_delBtnClicked(true);
        break;
    case RightButtonMenu::Rename:
        slot_rename_box();
        break;
    case RightButtonMenu::Open:
        slot_open_box();
        break;
    default:
        break;
    }
}

// ---- selection and views --------------------------------------------------

void Vaultry::slot_box_list_current_row_changed(int row)
{
    // In table view `row` is a table row, -1 meaning none. In icon view it is a code: 1 keeps the
    // current box with its buttons enabled, 2 clears selection and buttons yet still shows the
    // current box, anything else clears both and shows the count.
    if (m_viewMode == TableView) {
        if (row == -1)
            updateStatus(false, BoxItem());
        else
            updateStatus(true, tablePage()->boxAt(row));
        return;
    }
    if (row == 1) {
        const BoxItem box = m_iconPage->currentBox();
        m_iconPage->updateToolButtons(true);
        updateStatus(true, box);
        return;
    }
    m_iconPage->clearBoxSelection();
    m_iconPage->updateToolButtons(false);
    if (row == 2)
        updateStatus(true, m_iconPage->currentBox());
    else
        updateStatus(false, BoxItem());
}

// Reloads the icon page and ends with -1, which clears the icon selection and leaves the status on
// the box count.
void Vaultry::slot_show_icon_mode(bool clicked)
{
    Q_UNUSED(clicked)
    reloadIconPage(false);
    showIconOrWelcome();
    m_viewMode = IconView;
    slot_box_list_current_row_changed(-1);
}

void Vaultry::slot_show_table_mode(bool clicked)
{
    Q_UNUSED(clicked)
    m_stack->setCurrentWidget(tablePage());
    tablePage()->reloadBoxes();
    tablePage()->announceNoSelection();
    m_viewMode = TableView;
}

// Example: dragging from 30 to 10 crosses the threshold, so the table is shown, reloaded and
// cleared once and then scaled to 10; a further step to 8 only rescales; moving back to 20 reloads
// the icon page once.
void Vaultry::slot_tabViewMode(int value)
{
    qCDebug(lcManager) << "length is " << value;
    // Reading every box again belongs to the moment the view changes; the
    // steps of a drag within one view only rescale.
    if (value < kIconModeThreshold) {
        if (m_viewMode != TableView || m_stack->currentWidget() != tablePage()) {
            m_stack->setCurrentWidget(tablePage());
            tablePage()->reloadBoxes();
            tablePage()->announceNoSelection();
        }
        tablePage()->setIconScale(value);
        m_viewMode = TableView;
    } else {
        if (m_viewMode != IconView) {
            // The icon page was hidden while the table showed every change.
            m_viewMode = IconView;
            reloadIconPage(false);
        }
        // With no boxes the welcome page shows instead and the scale is not applied.
        if (m_iconPage->boxCount() > 0) {
            m_stack->setCurrentWidget(m_iconContainer);
            m_iconPage->setIconScale(value);
        } else {
            m_stack->setCurrentWidget(m_blankPage);
        }
        slot_box_list_current_row_changed(-1);
    }
    updatePageState();
}

// ---- notification file ----------------------------------------------------

QStringList Vaultry::noticeFiles() const
{
    // The shared file always; the per-user channel only when the proxy supplied a path for it.
    QStringList files{QString::fromLatin1(BoxProxyOpreation::sharedPath)};
    if (!m_userChannel.isEmpty())
        files << m_userChannel;
    return files;
}

bool Vaultry::isNoticeFile(const QString &path) const
{
    // An exact string match, so the box folder's path never matches and slot_readBoxWatcher treats
    // it as a folder change.
    return path == QLatin1String(BoxProxyOpreation::sharedPath) || (!m_userChannel.isEmpty() && path == m_userChannel);
}

void Vaultry::armNoticeWatch()
{
    // Safe to call on every event: files already watched are skipped, and only missing ones lead
    // to folder watches.
    const QStringList watched = m_boxWatcher->files();
    QStringList missingDirs;
    for (const QString &file : noticeFiles()) {
        if (watched.contains(file))
            continue;
        if (m_boxWatcher->addPath(file)) {
            // It came back after a gap: whatever it says now was written
            // while nobody listened.
            if (m_noticeWasMissing.remove(file))
                scheduleRefresh(file);
            continue;
        }
        // Missing (or refused by a cleaner, a squatter): wait for the name to
        // appear again in its folder rather than going deaf for good.
        if (!m_noticeWasMissing.contains(file))
            qCWarning(lcManager) << "cannot watch" << file << "yet: waiting for it to appear";
        m_noticeWasMissing.insert(file);
        missingDirs << QFileInfo(file).absolutePath();
    }
    // m_boxWatcher holds folders only for missing notice files, so once every file is watched all
    // its folder watches are dropped; the home and box folders live on m_homeWatcher and are
    // untouched.
    const QStringList dirs = m_boxWatcher->directories();
    for (const QString &dir : dirs)
        if (!missingDirs.contains(dir))
            m_boxWatcher->removePath(dir);
    for (const QString &dir : qAsConst(missingDirs))
        if (!dirs.contains(dir))
            m_boxWatcher->addPath(dir);
}

void Vaultry::rewatchBoxWatcher(const QString &path)
{
    // A file replaced by rename keeps its old watch until the old inode is
    // gone, so Qt still lists the path and addPath alone would do nothing:
    // drop the watch and take the file now at the path.
    m_boxWatcher->removePath(path);
    // armNoticeWatch adds the file back, or watches its folder when the replacement has not
    // appeared yet.
    armNoticeWatch();
}

void Vaultry::scheduleRefresh(const QString &source)
{
    // Sources collect in a set, so repeated events of one file count once. Example: events at 0,
    // 30 and 60 ms give one read at 50 ms and a second at 110 ms for the event at 60.
    m_pendingNotices.insert(source);
    // Started only when idle: a file any account can write must not be able
    // to put the refresh off for ever by writing faster than the delay.
    if (!m_notifyTimer->isActive())
        m_notifyTimer->start();
}

void Vaultry::slot_update_display(QString path)
{
    // Events for other paths are ignored; the file is watched again before the refresh is
    // scheduled, since it may have been replaced or deleted.
    if (!isNoticeFile(path))
        return;
    rewatchBoxWatcher(path);
    scheduleRefresh(path);
}

// The pid a notice file holds, or -1 when it cannot be read.
static qlonglong readNoticePid(const QString &path)
{
    // Read in 64-byte pieces with EINTR retried, stopping once more than 4096 bytes are gathered
    // so the amount read stays bounded.
    const int fd = Box::SafeFile::open(QFile::encodeName(path), O_RDONLY, 0666, false);
    if (fd < 0)
        return -1;
    QByteArray content;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            content.append(buf, int(n));
            if (content.size() > 4096)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            qCWarning(lcManager) << "reading" << path << "failed:" << strerror(errno);
        break;
    }
    ::close(fd);
    bool ok = false;
    const qulonglong pid = content.toULongLong(&ok);
    // Text that does not parse, or exceeds the signed range, gives -2; like -1 it never equals a
    // real pid, so such a notice counts as foreign and leads to a reload.
    return ok && pid <= qulonglong(std::numeric_limits<qlonglong>::max()) ? qlonglong(pid) : -2;
}

void Vaultry::slot_readBoxWatcher()
{
    // Rearms first, so a file replaced during the delay is watched again before its notice is
    // read.
    armNoticeWatch();
    // Copied and cleared before reading, so notices arriving during the reload start a new round
    // of their own.
    const QSet<QString> sources = m_pendingNotices;
    m_pendingNotices.clear();
    bool foreign = false;
    bool folderChanged = false;
    // Example: only the shared file changed and it holds this process's pid, so nothing reloads;
    // the box folder changed but its listing equals m_boxFolderState, so nothing reloads either.
    for (const QString &source : sources) {
        // A change that this process announced itself is not reloaded again.
        if (!isNoticeFile(source))
            folderChanged = true;
        else if (readNoticePid(source) != qlonglong(::getpid()))
            foreign = true;
    }
    // The box folder tells no pid: compare it with what the last reload or
    // this window's own last operation left, which the view already shows.
    if (!foreign && folderChanged && boxFolderState() != m_boxFolderState)
        foreign = true;
    if (foreign)
        refreshView();
}

int Vaultry::notifyBoxWatcher()
{
    // With umask 0 the files notify_boxGui creates keep the mode bits it asks for; the umask is
    // process-wide and is not restored here.
    umask(0);
    const int result = BoxProxyOpreation::notify_boxGui();
    // The window may just have made a missing file: watch it from now on.
    armNoticeWatch();
    return result;
}

QString Vaultry::boxFolderState() const
{
    // Empty until the deferred start-up step has set m_boxDir, so early comparisons see an empty
    // state.
    if (m_boxDir.isEmpty())
        return QString();
    QString state;
    const QFileInfoList entries = QDir(m_boxDir)
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot,
                                                     QDir::Name);
    // One line per entry, sorted by name: name, '/', the permission flags in hex; a folder "a"
    // with mode 0700 read by its owner gives "a/7700". Only names and permissions count, so
    // changes inside a box go unseen here.
    for (const QFileInfo &entry : entries)
        state += entry.fileName() + QLatin1Char('/') + QString::number(int(entry.permissions()), 16)
                 + QLatin1Char('\n');
    return state;
}

bool Vaultry::watchBoxFolder()
{
    // Refuses with no path, a folder already watched, or one that does not exist; m_boxFolderSeen
    // is set even when addPath then fails.
    if (m_boxDir.isEmpty() || m_homeWatcher->directories().contains(m_boxDir) || !QFileInfo(m_boxDir).isDir())
        return false;
    m_boxFolderSeen = true;
    return m_homeWatcher->addPath(m_boxDir);
}

void Vaultry::slot_homeDirChanged(const QString &path)
{
    const QString boxDir = m_boxDir;
    if (boxDir.isEmpty())
        return;
    if (path == boxDir) {
        // Boxes made, removed, renamed, locked or unlocked by the box tool or
        // another program: the folder is the one thing they all change.
        if (!QFileInfo(boxDir).isDir())
            m_homeWatcher->removePath(boxDir);
        scheduleRefresh(boxDir);
        return;
    }
    // watchBoxFolder returns false for a folder already watched, so ordinary changes of the home
    // folder schedule nothing.
    if (QFileInfo(boxDir).isDir()) {
        // Made by someone else since: its first boxes are news too.
        if (watchBoxFolder())
            scheduleRefresh(boxDir);
        return;
    }
    // Without ~/.box the home folder's other changes are none of ours; only
    // a folder that was there and went away calls for a new start.
    if (!m_boxFolderSeen)
        return;
    m_boxFolderSeen = false;
    const BusyCursor busy;
    // Only when init_box returns 0 is the folder watched again and a refresh scheduled; otherwise,
    // with m_boxFolderSeen now false, later home changes wait for the folder to exist.
    if (Box::CEngine::getInstance()->init_box() == 0) {
        watchBoxFolder();
        scheduleRefresh(boxDir);
    }
}

// ---- window, help and about -----------------------------------------------

void Vaultry::slot_close()
{
    // slot_close, slot_Exit and on_clost_btn_clicked all do nothing but close the window.
    close();
}

void Vaultry::slot_minimize()
{
    showMinimized();
}

void Vaultry::slot_Exit()
{
    close();
}

void Vaultry::on_clost_btn_clicked()
{
    close();
}

void Vaultry::set_default_theme()
{
    // Default and light apply the same style; only dark differs.
    QApplication::setStyle(QStringLiteral("tevu"));
}

void Vaultry::set_light_theme()
{
    QApplication::setStyle(QStringLiteral("tevu"));
}

void Vaultry::set_dark_theme()
{
    QApplication::setStyle(QStringLiteral("tevu-dark"));
}

void Vaultry::slot_recv_app_message(QString msg)
{
    // The message text is ignored: any message raises and activates this window.
    Q_UNUSED(msg)
    KX11Extras::forceActiveWindow(winId());
}

void Vaultry::openLocalManual()
{
    const QString path = QString::fromUtf8(kLocalManual);
    // A failure is only logged; the user sees nothing.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qCWarning(lcManager) << "the desktop could not open the manual" << path;
}

void Vaultry::slot_showNewCharacter()
{
    // The name carries the real uid, so each user's guide instance is asked separately.
    const QString service = QString::asprintf("%s_%d", kGuideService, int(::getuid()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool present = true;
    if (bus.isConnected()) {
        // Asked with the guide call's own limit: a bus that does not answer
        // must not freeze the window for D-Bus's default 25 s either.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        ask << service;
        const QDBusReply<QString> owner = bus.call(ask, QDBus::Block, kGuideCallTimeoutMs);
        // With no bus connection present stays true, and the guide call below then fails and falls
        // back to the local manual too.
        present = owner.isValid() && !owner.value().isEmpty();
    }
    if (!present) {
        openLocalManual();
        qCInfo(lcManager) << "open local user guide";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/"), QStringLiteral("com.guide.hotel"),
                                                       QStringLiteral("showGuide"));
    call << QStringLiteral("safedesk");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kGuideCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(lcManager) << "showGuide In fail!\n" << reply.errorMessage();
        // Help must show something: without the guide, the local manual.
        openLocalManual();
        return;
    }
    qCInfo(lcManager) << "open ondrel user guide";
}

void Vaultry::showAboutDialog(const QPoint &at)
{
    auto *about = new AboutDialog(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->move(at);
    // exec blocks until the dialog closes, and WA_DeleteOnClose then frees it, so the pointer is
    // not touched after exec.
    about->exec();
}

void Vaultry::slot_about_us()
{
    auto *about = new AboutDialog(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    Box::COperation::moveToWidgetCenter(this, about);
    about->exec();
}

// ---- events ---------------------------------------------------------------

void Vaultry::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // A left click on the window's free area clears the selection in both views; tablePage()
    // builds the table page first if it is still missing.
    if (event->button() != Qt::LeftButton)
        return;
    m_iconPage->clearBoxSelection();
    m_iconPage->updateToolButtons(false);
    tablePage()->announceNoSelection();
}

void Vaultry::keyPressEvent(QKeyEvent *event)
{
    // F1 opens the local manual directly, bypassing the guide service that Help tries; the event
    // still goes on to QWidget.
    if (event->key() == Qt::Key_F1)
        openLocalManual();
    QWidget::keyPressEvent(event);
}
