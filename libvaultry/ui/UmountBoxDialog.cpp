// SPDX-License-Identifier: GPL-3.0-or-later
#include "UmountBoxDialog.h"

#include "BoxFontWatcher.h"
#include "BoxLoriatList.h"
#include "CTitleBar.h"
#include "Engine.h"
#include "FileStatusAction.h"
#include "TabLineEdit.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

const int kTextWidth = 366;
const int kCountWidth = 200;
const int kWarningWidth = 307;
const int kButtonTextWidth = 84;
// The list adds 140 pixels of height. The dialog opens at 414 x 250, so collapsing after a first
// expand leaves it at 258.
const QSize kListShown(414, 398);
const QSize kListHidden(414, 258);

// How long to watch killed holders go before counting what still holds the
// box. SIGKILL is not instant: a process closes its files on its way out.
const int kHoldersGoneMs = 500;

} // namespace

// The mode decides everything. Warning mode runs a modal box inside the constructor, builds no
// widgets and leaves only m_nLock set. File-list mode builds the dialog and starts polling. Any
// other mode builds nothing.
UmountBoxDialog::UmountBoxDialog(QWidget *parent, const QString &boxName, int mode)
    : BoxDropDialog(parent)
    , m_boxName(boxName)
    , m_nMode(mode)
{
    if (mode == eWarningMode) {
        askWarning(parent);
    } else if (mode == eFileListMode) {
        initUI();
        initConnections();
        showCount();
        // The id is kept so timerEvent can tell this timer from the base class's timers.
        m_nTimer = startTimer(kRefreshMs, Qt::CoarseTimer);
    }
}

UmountBoxDialog::~UmountBoxDialog() = default;

void UmountBoxDialog::askWarning(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, tr("warning"),
                    tr("After the file safe is locked, the content of the file in use may be lost. "
                       "Please save it first!"),
                    QMessageBox::NoButton, parent);
    QPushButton *enforce = box.addButton(tr("Enforce"), QMessageBox::YesRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::NoRole);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape and the window's close button click the escape button.
    m_nLock = box.clickedButton() == enforce ? eLockEnforce : eLockCancel;
}

void UmountBoxDialog::initUI()
{
    setWindowTitle(tr("Lock"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFixedSize(414, 250);

    m_pFontWatcher = new BoxFontWatcher(this);

    m_pTitleBar = new CTitleBar(this);
    m_pTitleBar->get_menuBtn()->hide();
    m_pTitleBar->get_returnBtn()->hide();
    m_pTitleBar->get_minimizeBtn()->hide();
    m_pTitleBar->set_logoLabel(tr("Lock"));

    m_pTextLabel = new QLabel(this);
    // m_fullTexts holds every unelided text keyed by its widget. showCount and
    // set_lineeditCheckText elide from it, never from the shorter text a widget currently shows.
    m_fullTexts[m_pTextLabel] =
        tr("There are files in the file safe that are being occupied and need to be unlocked to lock");
    m_pFontWatcher->set_lableText(m_pTextLabel, m_fullTexts[m_pTextLabel], kTextWidth);

    m_pCountEdit = new TabLineEdit(this);
    m_pCountEdit->setObjectName(QStringLiteral("countEdit"));
    m_pCountEdit->setFixedSize(242, 36);
    m_pCountEdit->setReadOnly(true);

    m_pList = new BoxLoriatList(this, m_boxName);
    m_pList->setObjectName(QStringLiteral("fileList"));
    m_pList->setFixedSize(242, 152);
    // Hidden until the first press on the count field. showList then shows or hides it and resizes
    // the dialog.
    m_pList->hide();

    m_pWarningLabel = new QLabel(this);
    m_pWarningLabel->setFixedWidth(305);
    QPalette warningPalette = m_pWarningLabel->palette();
    warningPalette.setColor(QPalette::Text, Qt::red);
    // QLabel paints with WindowText.
    warningPalette.setColor(QPalette::WindowText, Qt::red);
    m_pWarningLabel->setPalette(warningPalette);
    m_fullTexts[m_pWarningLabel] = tr("*Forced locking will cause file loss. Please save the file first!");
    m_pFontWatcher->set_lableText(m_pWarningLabel, m_fullTexts[m_pWarningLabel], kWarningWidth);

    m_pCancelBtn = new QPushButton(this);
    m_pCancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_pCancelBtn->setMinimumSize(96, 36);
    m_pCancelBtn->setProperty("useButtonPalette", true);
    m_fullTexts[m_pCancelBtn] = tr("Cancel");
    m_pFontWatcher->set_buttonText(m_pCancelBtn, m_fullTexts[m_pCancelBtn], kButtonTextWidth);

    m_pEnforceBtn = new QPushButton(this);
    m_pEnforceBtn->setObjectName(QStringLiteral("enforceBtn"));
    m_pEnforceBtn->setMinimumSize(96, 36);
    m_pEnforceBtn->setProperty("isImportant", true);
    m_fullTexts[m_pEnforceBtn] = tr("Enforce");
    m_pFontWatcher->set_buttonText(m_pEnforceBtn, m_fullTexts[m_pEnforceBtn], kButtonTextWidth);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(52, 28, 0, 0);
    inner->setSpacing(2);
    inner->addWidget(m_pCountEdit);
    inner->addWidget(m_pList);
    inner->addWidget(m_pWarningLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 15, 0);
    buttons->addStretch();
    buttons->addWidget(m_pCancelBtn);
    buttons->addSpacing(10);
    buttons->addWidget(m_pEnforceBtn);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(24, 16, 24, 24);
    content->addWidget(m_pTextLabel);
    content->addLayout(inner);
    content->addStretch();
    content->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pTitleBar);
    outer->addLayout(content);

    m_pEnforceBtn->setFocus();
    // The dialog filters its own events so that a press on its bare area takes focus (see
    // eventFilter).
    installEventFilter(this);
}

void UmountBoxDialog::initConnections()
{
    connect(m_pEnforceBtn, &QPushButton::clicked, this, &UmountBoxDialog::slot_Okbtnclicked);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &UmountBoxDialog::slot_Cancleclicked);
    connect(m_pTitleBar->get_closeBtn(), &QPushButton::clicked, this, &UmountBoxDialog::slot_Cancleclicked);
    connect(m_pFontWatcher, &BoxFontWatcher::change_fontSize, this, &UmountBoxDialog::set_lineeditCheckText);
    connect(m_pCountEdit, &TabLineEdit::enabled_Signal, this, &UmountBoxDialog::showList);
}

void UmountBoxDialog::showList(bool shown)
{
    m_pList->setVisible(shown);
    setFixedSize(shown ? kListShown : kListHidden);
}

void UmountBoxDialog::showCount()
{
    // The count is read from the list as last loaded: on construction here, afterwards on every
    // timer tick after reload_boxList().
    const int count = m_pList->get_listCount();
    m_fullTexts[m_pCountEdit] = tr("Files being occupied (%1)").arg(count);
    m_pCountEdit->setText(BoxFontWatcher::elided(m_fullTexts[m_pCountEdit], kCountWidth));
    m_pCountEdit->setToolTip(m_fullTexts[m_pCountEdit]);
    // Once nothing is listed there is nothing to enforce; the word stays even
    // if files appear again, as the kill request covers them all the same.
    if (count == 0 && m_fullTexts[m_pEnforceBtn] != tr("Confirm")) {
        m_fullTexts[m_pEnforceBtn] = tr("Confirm");
        m_pFontWatcher->set_buttonText(m_pEnforceBtn, m_fullTexts[m_pEnforceBtn], kButtonTextWidth);
    }
}

void UmountBoxDialog::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_nTimer) {
        BoxDropDialog::timerEvent(event);
        return;
    }
    // Each tick reloads the holders, then rewrites the count and tool tip.
    m_pList->reload_boxList();
    showCount();
}

void UmountBoxDialog::slot_Okbtnclicked()
{
    Box::CEngine *engine = Box::CEngine::getInstance();
    // Without an engine the click does nothing and the dialog stays open; Cancel still closes it.
    if (!engine)
        return;
    Box::SBoxItem box;
    const int ret = engine->get_boxInfoByName(m_boxName, box);
    // A box that cannot be read is logged and the dialog stays open, since no path exists to send
    // to the kill request.
    if (ret != 0) {
        qCWarning(lcUi).noquote() << "cannot read box" << m_boxName << "to end the programs using it:" << ret;
        return;
    }
    const QString boxPath = BoxLoriatList::resolvedPath(box.strPath);
    // A failed kill request is only logged. The holder check and done(eEnforced) still follow, so
    // the caller goes on to lock.
    if (kill_boxOpenFile(boxPath) != 0)
        qCWarning(lcUi).noquote() << "wardend could not be asked to end the programs using box" << m_boxName;
    logHoldersLeft(boxPath);
    done(eEnforced);
}

// The kill request may leave holders running: programs of another account,
// which wardend never ends for a user, or every holder when wardend is
// unreachable. The box library refuses a lock whose files change while it
// seals them, so nothing is lost, but the log says why a lock may fail.
void UmountBoxDialog::logHoldersLeft(const QString &boxPath)
{
    // Each query is followed by a 50 ms sleep until the 500 ms deadline has passed. That makes
    // about eleven queries, the last one taken after expiry.
    const QDeadlineTimer deadline(kHoldersGoneMs);
    CBoxFileList held;
    for (;;) {
        if (get_fileOpenList(boxPath, held) != 0) {
            qCWarning(lcUi).noquote() << "cannot tell whether programs still hold files in box" << m_boxName
                                 << "- files last seen held:" << m_pList->get_listCount();
            return;
        }
        if (held.isEmpty())
            return;
        if (deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    // held holds the result of the last query, made after the deadline passed.
    qCWarning(lcUi).noquote() << held.size() << "files in box" << m_boxName << "are still held after the kill request";
}

void UmountBoxDialog::slot_Cancleclicked()
{
    done(eCancelled);
}

void UmountBoxDialog::set_lineeditCheckText(QString str)
{
    // The font watcher reports other settings under other keys; only a system font size change
    // alters elision.
    if (str != QLatin1String("systemFontSize"))
        return;
    m_pCountEdit->setText(BoxFontWatcher::elided(m_fullTexts[m_pCountEdit], kCountWidth));
    m_pCountEdit->setToolTip(m_fullTexts[m_pCountEdit]);
    // The button keeps whichever word it shows: "Confirm" once the list
    // emptied.
    m_pFontWatcher->set_buttonText(m_pEnforceBtn, m_fullTexts[m_pEnforceBtn], kButtonTextWidth);
    m_pFontWatcher->set_buttonText(m_pCancelBtn, m_fullTexts[m_pCancelBtn], kButtonTextWidth);
    m_pFontWatcher->set_lableText(m_pWarningLabel, m_fullTexts[m_pWarningLabel], kWarningWidth);
    m_pFontWatcher->set_lableText(m_pTextLabel, m_fullTexts[m_pTextLabel], kTextWidth + 1);
}

void UmountBoxDialog::keyPressEvent(QKeyEvent *event)
{
    // Warning mode built no buttons, so keys are handled only in file-list mode. Combinations with
    // Alt pass through untouched.
    if (m_nMode == eFileListMode && !(event->modifiers() & Qt::AltModifier)) {
        if (event->key() == Qt::Key_Escape)
            m_pCancelBtn->click();
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_pEnforceBtn->click();
    }
    // Not QDialog's own handling: it would reject on Escape a second time.
    QWidget::keyPressEvent(event);
}

bool UmountBoxDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the dialog itself pulls focus away from its fields. The base filter's result is
    // returned, so the press is not swallowed here.
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        setFocus();
    return BoxDropDialog::eventFilter(watched, event);
}
