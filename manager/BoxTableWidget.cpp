// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxTableWidget.h"

#include "BoxFilterModel.h"
#include "BoxTableModel.h"
#include "BoxTableView.h"
#include "BundledImage.h"
#include "ButtonHoverIcon.h"
#include "ManagerLogging.h"
#include "Translation.h"
#include "WatchSystemTime.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <pwd.h>
#include <unistd.h>

namespace {

// Uses the label as the tool tip and sets two dynamic properties on the button for the style to
// read.
QPushButton *toolButton(QWidget *parent, const char *name, const QString &text)
{
    auto *btn = new QPushButton(text, parent);
    btn->setObjectName(QLatin1String(name));
    btn->setToolTip(text);
    btn->setProperty("isWindowButton", 1);
    btn->setProperty("useIconHighlightEffect", 2);
    return btn;
}

// Boxes of other users may show up in the list; a name alone is not enough.
QString realUserLogin()
{
    // The real uid picks the account; if it has no password entry, the failure is logged and an
    // empty login is returned.
    const struct passwd *pw = ::getpwuid(::getuid());
    if (!pw) {
        qCWarning(lcManager) << "no password database entry for uid" << ::getuid();
        return QString();
    }
    return QString::fromLocal8Bit(pw->pw_name);
}

} // namespace

// The view and both pages are created without a parent. The view is reparented into the table
// page, and the stack takes the pages when they are added to it.
BoxTableWidget::BoxTableWidget(QWidget *parent)
    : QWidget(parent)
    , m_model(new BoxTableModel(this))
    , m_filter(new BoxFilterModel(this))
    , m_view(new BoxTableView)
    , m_search(new QLineEdit(this))
    , m_stack(new QStackedWidget(this))
    , m_tablePage(new QWidget)
    , m_emptyPage(new QWidget)
{
    m_search->setObjectName(QStringLiteral("search_lineEdit"));
    m_search->setPlaceholderText(gtr("Please enter name of search box"));
    m_search->addAction(bundledIcon(QStringLiteral(":/images/image/search_icon_3x.png")), QLineEdit::LeadingPosition);
    m_search->setFixedWidth(240);

    auto *title = new QLabel(gtr("My Boxes"), this);
    title->setObjectName(QStringLiteral("label"));

    m_newBtn = toolButton(this, "newBtn", gtr("New"));
    m_newBtn->setMinimumSize(96, 36);
    m_deleteBtn = toolButton(this, "deleteBtn", gtr("Delete"));
    m_deleteBtn->setMinimumSize(96, 36);
    m_lockBtn = toolButton(this, "lockBtn", gtr("Setting"));
    m_lockBtn->setFixedSize(100, 32);
    new ButtonHoverIcon(m_newBtn, QStringLiteral(":/images/newimage/new_16x16.png"),
                        QStringLiteral(":/images/image/icon_new_.png"), false);
    new ButtonHoverIcon(m_deleteBtn, QStringLiteral(":/images/newimage/del_16x16.png"),
                        QStringLiteral(":/images/image/icon_delete_blue.png"), true);
    new ButtonHoverIcon(m_lockBtn, QStringLiteral(":/images/newimage/passwordSet_16x16.png"),
                        QStringLiteral(":/images/image/icon_code_blue.png"), true);
    // Delete and Setting stay disabled until slot_selected_index_changed receives a valid row.
    m_deleteBtn->setEnabled(false);
    m_lockBtn->setEnabled(false);

    auto *toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->addWidget(title);
    toolRow->addStretch(1);
    toolRow->addWidget(m_search);
    toolRow->addWidget(m_newBtn);
    toolRow->addWidget(m_deleteBtn);
    toolRow->addWidget(m_lockBtn);

    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_tablePage->setObjectName(QStringLiteral("page_3"));
    m_emptyPage->setObjectName(QStringLiteral("page_4"));

    m_view->setObjectName(QStringLiteral("tableView"));
    m_view->setParent(m_tablePage);
    auto *tableLayout = new QVBoxLayout(m_tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(m_view);

    auto *background = new QLabel(m_emptyPage);
    background->setObjectName(QStringLiteral("background_label"));
    background->setFixedSize(352, 241);
    background->setScaledContents(true);
    background->setPixmap(bundledPixmap(QStringLiteral(":/images/newimage/welcome.png")));
    auto *allBoxes = new QLabel(gtr("全部保护箱"), m_emptyPage);
    allBoxes->setObjectName(QStringLiteral("label_2"));
    allBoxes->setAlignment(Qt::AlignCenter);
    auto *noBoxes = new QLabel(gtr("暂无保护箱，快去创建吧！"), m_emptyPage);
    // Kept so that showTableOrEmptyState can swap this label between the no-box text and the
    // no-match text.
    m_emptyText = noBoxes;
    noBoxes->setObjectName(QStringLiteral("label_3"));
    noBoxes->setAlignment(Qt::AlignCenter);
    auto *createBtn = new QPushButton(gtr("New"), m_emptyPage);
    createBtn->setObjectName(QStringLiteral("createBtn"));
    createBtn->setFixedSize(80, 32);
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(background, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(allBoxes);
    emptyLayout->addWidget(noBoxes);
    emptyLayout->addWidget(createBtn, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);

    // The table page is index 0 and the empty page index 1; pages are switched by widget, not by
    // index.
    m_stack->addWidget(m_tablePage);
    m_stack->addWidget(m_emptyPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(toolRow);
    layout->addWidget(m_stack);

    // The view shows the filter's rows, never the model's directly, so every row the view hands
    // out must pass through modelRow or viewIndexOfRow.
    m_filter->setSourceModel(m_model);
    m_view->setModel(m_filter);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    // Sorting on the view sorts the filter when a header section is clicked, and resort then sorts
    // the source model by the same indicator.
    m_view->setSortingEnabled(true);
    m_view->setColumnWidth(0, 370);
    m_view->setColumnWidth(1, 150);
    header->setStretchLastSection(true);
    m_view->setIconSize(QSize(48, 48));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->hide();
    // Default row height. setIconScale changes it together with the icon size.
    m_view->verticalHeader()->setDefaultSectionSize(32);
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setAlternatingRowColors(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's "ascending" on the time column is the model's newest-first order.
    m_view->sortByColumn(2, Qt::AscendingOrder);

    connect(m_newBtn, &QPushButton::clicked, this, &BoxTableWidget::signal_newBtnClicked);
    // The empty page's button and the tool row's New button emit the same signal.
    connect(createBtn, &QPushButton::clicked, this, &BoxTableWidget::signal_newBtnClicked);
    connect(m_deleteBtn, &QPushButton::clicked, this, &BoxTableWidget::signal_delBtnClicked);
    connect(m_lockBtn, &QPushButton::clicked, this, &BoxTableWidget::signal_lockedBtnClicked);
    // Every selection the view announces, including an invalid index, goes through here to set the
    // buttons.
    connect(m_view, &BoxTableView::signal_index_selected, this, &BoxTableWidget::slot_selected_index_changed);
    connect(m_view, &BoxTableView::signal_mount_box_triggered, this, &BoxTableWidget::signal_mount_box_triggered);
    connect(m_view, &BoxTableView::signal_right_menu_func_triggered,
            this, &BoxTableWidget::signal_right_menu_func_triggered);
    // A full reload rather than the model's alone: the rows must come back
    // in the order the header shows, and the buttons must match.
    connect(m_model->timeWatcher(), &WatchSystemTime::updateStatus, this, [this]() { reloadBoxes(); });
    connect(header, &QHeaderView::sectionClicked, this, &BoxTableWidget::slot_section_clicked);
    // Runs after the logging slot, which was connected first. The reload re-announces the old row
    // and enables Delete, so announceNoSelection then disables the buttons and sends -1 through
    // slot_selected_index_changed. The lines after it repeat that directly, leaving the page with
    // nothing reported as selected.
    connect(header, &QHeaderView::sectionClicked, this, [this]() {
        reloadBoxes();
        announceNoSelection();
        m_deleteBtn->setEnabled(false);
        m_lockBtn->setEnabled(false);
        Q_EMIT signal_selected_item_changed(-1);
    }, Qt::DirectConnection);

    // Each edit of the search text refilters the table at once.
    connect(m_search, &QLineEdit::textChanged, this, &BoxTableWidget::applySearch);

    // Chooses between the table page and the empty page before the first reload.
    showTableOrEmptyState();
}

// The page depends on the filter's rows, and the text on whether boxes exist but the search hides
// them all. Example: three boxes with a search that matches none gives 0 filter rows, so the empty
// page shows the no-match text. With no boxes at all, the empty page shows the create text
// whatever is typed.
void BoxTableWidget::showTableOrEmptyState()
{
    const bool searching = !m_search->text().isEmpty();
    m_emptyText->setText(searching && m_model->count() > 0 ? gtr("No Dazi Dade matches the search.")
                                                          : gtr("暂无保护箱，快去创建吧！"));
    m_stack->setCurrentWidget(m_filter->rowCount() > 0 ? m_tablePage : m_emptyPage);
}

void BoxTableWidget::applySearch(const QString &text)
{
    BoxItem selected;
    // selectedBox returns 0 only when a row is current, so its result tells whether there was a
    // selection before filtering.
    const bool hadSelection = selectedBox(selected) == 0;
    m_filter->setFilterFixedString(text);
    // A selected box the search hides is no longer selected: the buttons
    // and the status line must not act on a row nobody sees (Qt would move
    // the current row to a neighbour instead).
    BoxItem now;
    // The box is compared by path, not by row, because filtering renumbers the view's rows. The
    // selection is dropped when no row is current any more, or when the current row now holds a
    // different box.
    if (hadSelection && (selectedBox(now) != 0 || now.strPath != selected.strPath)) {
        m_view->setCurrentIndex(QModelIndex());
        announceNoSelection();
    }
    showTableOrEmptyState();
}

// A negative row, or a model row the filter hides, gives an invalid index; selectBoxByName relies
// on the hidden case.
QModelIndex BoxTableWidget::viewIndexOfRow(int modelRow) const
{
    return modelRow < 0 ? QModelIndex() : m_filter->mapFromSource(m_model->index(modelRow, 0));
}

// An index past the filter's last row is invalid, and its row is -1.
int BoxTableWidget::modelRow(int viewRow) const
{
    return m_filter->mapToSource(m_filter->index(viewRow, 0)).row();
}

// The selected box is remembered by path because the reload may give it another row. Its new view
// row is announced, and that row is invalid if the box is gone or hidden. The buttons are still
// disabled straight after, matching the rule that nothing is current afterwards.
void BoxTableWidget::reloadBoxes()
{
    BoxItem selected;
    const bool hadSelection = selectedBox(selected) == 0;

    m_model->reload();
    if (hadSelection)
        Q_EMIT m_view->signal_index_selected(viewIndexOfRow(m_model->rowOfPath(selected)));
    else
        m_view->scrollToTop();

    m_deleteBtn->setEnabled(false);
    m_lockBtn->setEnabled(false);
    // The reload returns rows in the model's own order, so the header's indicator is applied again
    // before the page is chosen.
    resort();
    showTableOrEmptyState();
}

// Sorts the source model by the indicator the header shows. After the constructor that is column 2
// ascending.
void BoxTableWidget::resort()
{
    const QHeaderView *header = m_view->horizontalHeader();
    m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

int BoxTableWidget::selectedBox(BoxItem &box) const
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return -1;
    // The current index is a filter row, so it is mapped to the model before the lookup.
    box = m_model->itemAt(modelRow(current.row()));
    return 0;
}

BoxItem BoxTableWidget::boxAt(int row) const
{
    return m_model->itemAt(modelRow(row));
}

int BoxTableWidget::boxCount() const
{
    return m_model->count();
}

// Looks the box up by the real user's login and the name together, and does nothing if no such box
// exists.
void BoxTableWidget::selectBoxByName(const QString &name)
{
    const int row = m_model->rowOfItem(realUserLogin(), name);
    if (row < 0)
        return;
    // The box to show may be one the search hides (a new one, say).
    if (!viewIndexOfRow(row).isValid())
        m_search->clear();
    // Looked up again because clearing the search changed the mapping; the index from before the
    // clear was invalid.
    const QModelIndex index = viewIndexOfRow(row);
    // Sends the selection and the view's clicked signal as a user click would, then makes the row
    // current.
    Q_EMIT m_view->signal_index_selected(index);
    Q_EMIT m_view->clicked(index);
    m_view->setCurrentIndex(index);
}

void BoxTableWidget::announceNoSelection()
{
    Q_EMIT m_view->signal_index_selected(QModelIndex());
}

// Icons are value/2 + 16 pixels square and rows are value/2 + 24 high. Example: 64 gives 48 px
// icons in 56 px rows; 65 gives the same because of integer division.
void BoxTableWidget::setIconScale(int value)
{
    m_view->setIconSize(QSize(value / 2 + 16, value / 2 + 16));
    m_view->verticalHeader()->setDefaultSectionSize(value / 2 + 24);
}

// Delete needs any row, and Setting needs a row whose box is encrypted. The row sent is the view's
// row, and -1 means no selection.
void BoxTableWidget::slot_selected_index_changed(QModelIndex index)
{
    if (index.isValid()) {
        const BoxItem box = m_model->itemAt(modelRow(index.row()));
        m_deleteBtn->setEnabled(true);
        m_lockBtn->setEnabled(box.nEncrypted != 0);
        Q_EMIT signal_selected_item_changed(index.row());
    } else {
        m_deleteBtn->setEnabled(false);
        m_lockBtn->setEnabled(false);
        Q_EMIT signal_selected_item_changed(-1);
    }
}

void BoxTableWidget::slot_section_clicked(int section)
{
    qCDebug(lcManager) << "section clicked:" << section;
}

// Hides the header, search field, New and Delete; the Setting button stays. The bool argument is
// ignored.
void BoxTableWidget::slot_firstTableWidget(bool)
{
    m_view->horizontalHeader()->hide();
    m_search->hide();
    m_newBtn->hide();
    m_deleteBtn->hide();
}

// Shows again what slot_firstTableWidget hid; the bool argument is ignored.
void BoxTableWidget::slot_resetTableWidget(bool)
{
    m_view->horizontalHeader()->show();
    m_search->show();
    m_newBtn->show();
    m_deleteBtn->show();
}
