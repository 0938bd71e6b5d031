// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real safedesk binary by tst_journey (LD_PRELOAD). It
// lets the test act as a user would and read what a user would see: the
// test writes commands, one a line, into a file; the probe carries each out
// on the program's GUI thread and appends its answer to another file. Every
// action is an input event posted onto a real widget (a button, a field, an
// icon of the box list, an entry of a pop-up menu); the probe calls no slot
// of the program.
//
// Environment:
//   SAFEDESK_JOURNEY_COMMANDS=FILE  commands "ID<TAB>VERB<TAB>ARG..." (required)
//   SAFEDESK_JOURNEY_ANSWERS=FILE   answers "ID<TAB>ok|error<TAB>TEXT"
//   SAFEDESK_JOURNEY_NOTICE_ONLY=1  the window hears of changes only through
//                                   the notification file: its watch on the
//                                   box folder is muted, so that a refresh it
//                                   shows can only have come from that file
//
// Verbs (WINDOW is a class name; the one visible window inheriting it):
//   state                       JSON of every visible window and the box list
//   click WINDOW BUTTON [X]     left click on a button, by object name or
//                               text; X (0..1) is where across it, default 0.5
//   type WINDOW FIELD TEXT      empties a line edit by keys, then types TEXT
//   key WINDOW WIDGET KEY       presses Return, Enter, Escape, Home or Right on
//                               a widget ("-" for the window itself)
//   box left|right NAME         clicks box NAME in the main window's icon list
//                               or, in table mode, its row of the table
//   menu TEXT                   clicks the visible entry TEXT of the open menu
//   mark                        marks the icons now shown; a reload drops marks
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "ShownTexts.h"

#include <algorithm>

namespace {

const int kMarkRole = Qt::UserRole + 7177;

struct Answer
{
    bool ok;
    QString text;
};

Answer fail(const QString &why)
{
    return {false, why};
}

class JourneyProbe : public QObject
{
public:
    JourneyProbe()
        : QObject(qApp)
        , m_commands(qEnvironmentVariable("SAFEDESK_JOURNEY_COMMANDS"))
        , m_answers(qEnvironmentVariable("SAFEDESK_JOURNEY_ANSWERS"))
        , m_noticeOnly(qEnvironmentVariableIsSet("SAFEDESK_JOURNEY_NOTICE_ONLY"))
    {
        // Timers fire in the nested event loops of modal dialogs and menus
        // too, so commands keep coming while one is open.
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start(30);
    }

private:
    void poll()
    {
        if (m_noticeOnly)
            muteFolderWatch();
        QFile f(m_commands);
        if (!f.open(QIODevice::ReadOnly) || f.size() <= m_offset)
            return;
        f.seek(m_offset);
        const QByteArray chunk = f.readAll();
        const int end = chunk.lastIndexOf('\n');
        if (end < 0)
            return;
        m_offset += end + 1;
        for (const QByteArray &line : chunk.left(end).split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (fields.size() < 2)
                continue;
            const Answer a = run(fields.at(1), fields.mid(2));
            QFile out(m_answers);
            if (out.open(QIODevice::WriteOnly | QIODevice::Append))
                out.write(QStringLiteral("%1\t%2\t%3\n")
                              .arg(fields.at(0), a.ok ? QStringLiteral("ok") : QStringLiteral("error"), a.text)
                              .toUtf8());
        }
    }

    void muteFolderWatch()
    {
        QWidget *main = mainWindow();
        if (!main)
            return;
        // The watch on the home and box folders, not the one on the notice
        // files.
        const QString home = QDir::homePath();
        for (QFileSystemWatcher *w : main->findChildren<QFileSystemWatcher *>()) {
            const QStringList dirs = w->directories();
            if (std::any_of(dirs.begin(), dirs.end(), [&home](const QString &d) { return d.startsWith(home); }))
                w->blockSignals(true);
        }
    }

    Answer run(const QString &verb, const QStringList &args)
    {
        if (verb == QLatin1String("state"))
            return {true, QString::fromUtf8(QJsonDocument(state()).toJson(QJsonDocument::Compact))};
        if (verb == QLatin1String("click") && args.size() >= 2)
            return click(args.at(0), args.at(1), args.size() > 2 ? args.at(2).toDouble() : 0.5);
        if (verb == QLatin1String("type") && args.size() == 3)
            return type(args.at(0), args.at(1), args.at(2));
        if (verb == QLatin1String("key") && args.size() == 3)
            return key(args.at(0), args.at(1), args.at(2));
        if (verb == QLatin1String("box") && args.size() == 2)
            return clickBox(args.at(0) == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton, args.at(1));
        if (verb == QLatin1String("menu") && args.size() == 1)
            return menu(args.at(0));
        if (verb == QLatin1String("mark"))
            return mark();
        return fail(QStringLiteral("unknown command ") + verb);
    }

    static QWidget *mainWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("Vaultry") && w->isVisible())
                return w;
        return nullptr;
    }

    static QWidget *window(const QString &className, QString *why)
    {
        QList<QWidget *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(className.toLatin1().constData()))
                found << w;
        if (found.size() != 1) {
            *why = QStringLiteral("%1 windows of class %2 are shown").arg(found.size()).arg(className);
            return nullptr;
        }
        // A user cannot reach a window behind a modal dialog.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != found.first()) {
            *why = QStringLiteral("%1 is behind the modal %2").arg(className, QLatin1String(modal->metaObject()->className()));
            return nullptr;
        }
        return found.first();
    }

    static QString plainText(QString text)
    {
        return text.remove(QLatin1Char('&'));
    }

    template<typename T>
    static T *child(QWidget *window, const QString &name, QString *why)
    {
        QList<T *> found;
        for (T *w : window->findChildren<T *>()) {
            if (!w->isVisible())
                continue;
            if (w->objectName() == name)
                found << w;
            else if (auto *b = qobject_cast<QAbstractButton *>(w); b && plainText(b->text()) == name)
                found << w;
        }
        if (found.size() != 1) {
            *why = QStringLiteral("%1 visible widgets named %2").arg(found.size()).arg(name);
            return nullptr;
        }
        return found.first();
    }

    static void postClick(QWidget *target, const QPoint &at, Qt::MouseButton button, bool release = true)
    {
        const QPoint global = target->mapToGlobal(at);
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, button, button,
                                                            Qt::NoModifier));
        if (release)
            QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, button,
                                                                Qt::NoButton, Qt::NoModifier));
    }

    static void postKey(QWidget *target, int key, const QString &text = QString())
    {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }

    Answer click(const QString &windowClass, const QString &name, double across)
    {
        QString why;
        QWidget *w = window(windowClass, &why);
        QWidget *target = w ? child<QWidget>(w, name, &why) : nullptr;
        if (!target)
            return fail(why);
        if (!target->isEnabled())
            return fail(name + QStringLiteral(" is disabled"));
        postClick(target, QPoint(int(target->width() * across), target->height() / 2), Qt::LeftButton);
        return {true, QString()};
    }

    Answer type(const QString &windowClass, const QString &name, const QString &text)
    {
        QString why;
        QWidget *w = window(windowClass, &why);
        auto *edit = w ? child<QLineEdit>(w, name, &why) : nullptr;
        if (!edit)
            return fail(why);
        if (!edit->isEnabled())
            return fail(name + QStringLiteral(" is disabled"));
        postKey(edit, Qt::Key_End);
        for (int i = edit->text().size(); i > 0; --i)
            postKey(edit, Qt::Key_Backspace);
        for (const QChar c : text)
            postKey(edit, Qt::Key_unknown, QString(c));
        return {true, QString()};
    }

    Answer key(const QString &windowClass, const QString &name, const QString &keyName)
    {
        static const QMap<QString, int> keys{{QStringLiteral("Return"), Qt::Key_Return},
                                             {QStringLiteral("Enter"), Qt::Key_Enter},
                                             {QStringLiteral("Escape"), Qt::Key_Escape},
                                             {QStringLiteral("Home"), Qt::Key_Home},
                                             {QStringLiteral("Right"), Qt::Key_Right}};
        if (!keys.contains(keyName))
            return fail(QStringLiteral("unknown key ") + keyName);
        QString why;
        QWidget *w = window(windowClass, &why);
        QWidget *target = w && name != QLatin1String("-") ? child<QWidget>(w, name, &why) : w;
        if (!target)
            return fail(why);
        postKey(target, keys.value(keyName));
        return {true, QString()};
    }

    static QListWidget *boxList(QWidget *main)
    {
        for (QListWidget *list : main->findChildren<QListWidget *>())
            if (list->inherits("BoxListWidget"))
                return list;
        return nullptr;
    }

    Answer clickBox(Qt::MouseButton button, const QString &name)
    {
        QString why;
        QWidget *main = window(QStringLiteral("Vaultry"), &why);
        if (!main)
            return fail(why);
        // A right click opens the menu from the press; the release belongs to
        // the menu, which then is the one to take it.
        const bool release = button == Qt::LeftButton;
        if (QTableView *table = shownTable(main)) {
            const QModelIndexList rows =
                table->model()->match(table->model()->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
            if (rows.size() != 1)
                return fail(QStringLiteral("%1 rows named %2").arg(rows.size()).arg(name));
            table->scrollTo(rows.first());
            postClick(table->viewport(), table->visualRect(rows.first()).center(), button, release);
            return {true, QString()};
        }
        QListWidget *list = boxList(main);
        if (!list || !list->isVisible())
            return fail(QStringLiteral("no box list is shown"));
        const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
        if (items.size() != 1)
            return fail(QStringLiteral("%1 icons named %2").arg(items.size()).arg(name));
        list->scrollToItem(items.first());
        postClick(list->viewport(), list->visualItemRect(items.first()).center(), button, release);
        return {true, QString()};
    }

    static QTableView *shownTable(QWidget *main)
    {
        auto *table = main->findChild<QTableView *>(QStringLiteral("tableView"));
        return table && table->isVisible() ? table : nullptr;
    }

    Answer menu(const QString &text)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return fail(QStringLiteral("no menu is open"));
        for (QAction *action : menu->actions()) {
            if (action->isVisible() && plainText(action->text()) == text) {
                if (!action->isEnabled())
                    return fail(text + QStringLiteral(" is disabled"));
                postClick(menu, menu->actionGeometry(action).center(), Qt::LeftButton);
                return {true, QString()};
            }
        }
        return fail(QStringLiteral("the menu has no entry ") + text);
    }

    Answer mark()
    {
        QWidget *main = mainWindow();
        QListWidget *list = main ? boxList(main) : nullptr;
        if (!list)
            return fail(QStringLiteral("no main window"));
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setData(kMarkRole, true);
        return {true, QString()};
    }

    // Which of the program's state icons an icon shows.
    static QString iconName(const QIcon &icon)
    {
        const QImage shown = icon.pixmap(48, 48).toImage();
        for (const char *name : {"tevu-lock", "tevu-tounlock", "tevu-unlock"}) {
            const QString n = QLatin1String(name);
            const QIcon state = QIcon::fromTheme(n, QIcon(QStringLiteral(":/images/theme/") + n + QStringLiteral(".png")));
            if (state.pixmap(48, 48).toImage() == shown)
                return n;
        }
        return QStringLiteral("?");
    }

    static QJsonObject mainState(QWidget *main)
    {
        QJsonObject o;
        if (auto *status = main->findChild<QLabel *>(QStringLiteral("statusLabel"))) {
            o[QStringLiteral("status")] = status->isVisible() ? status->toolTip() : QString();
        }
        if (auto *lock = main->findChild<QToolButton *>(QStringLiteral("AttarToolBtn")))
            o[QStringLiteral("lockState")] = lock->isVisible() ? lock->text() : QString();
        QString page = QStringLiteral("icons");
        if (auto *stack = main->findChild<QStackedWidget *>()) {
            if (stack->currentWidget()->inherits("BoxBlankPage"))
                page = QStringLiteral("welcome");
            else if (stack->currentWidget()->inherits("BoxTableWidget"))
                page = QStringLiteral("table");
        }
        o[QStringLiteral("page")] = page;
        QJsonArray boxes;
        if (QTableView *table = shownTable(main)) {
            const QAbstractItemModel *model = table->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                boxes.append(QJsonObject{
                    {QStringLiteral("name"), index.data().toString()},
                    {QStringLiteral("icon"), iconName(qvariant_cast<QIcon>(index.data(Qt::DecorationRole)))},
                    {QStringLiteral("current"), table->currentIndex().isValid() && table->currentIndex().row() == row},
                    {QStringLiteral("marked"), false}});
            }
        } else if (QListWidget *list = boxList(main)) {
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem *item = list->item(i);
                boxes.append(QJsonObject{{QStringLiteral("name"), item->text()},
                                         {QStringLiteral("icon"), iconName(item->icon())},
                                         {QStringLiteral("current"), list->currentRow() == i},
                                         {QStringLiteral("marked"), item->data(kMarkRole).toBool()}});
            }
        }
        o[QStringLiteral("boxes")] = boxes;
        QJsonObject buttons;
        for (QAbstractButton *b : main->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->objectName().isEmpty() && b->objectName().endsWith(QLatin1String("Btn")))
                buttons[b->objectName()] = b->isEnabled();
        o[QStringLiteral("buttons")] = buttons;
        return o;
    }

    static QJsonObject state()
    {
        QJsonObject o;
        QJsonArray windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            QJsonObject win{{QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                            {QStringLiteral("texts"), QJsonArray::fromStringList(shownTexts(w))},
                            {QStringLiteral("parent"), w->parentWidget()
                                 ? QString::fromLatin1(w->parentWidget()->window()->metaObject()->className())
                                 : QString()}};
            QJsonObject fields;
            for (QLineEdit *edit : w->findChildren<QLineEdit *>())
                if (edit->isVisible() && edit->echoMode() == QLineEdit::Normal && !edit->objectName().isEmpty())
                    fields[edit->objectName()] = edit->toolTip().isEmpty() ? edit->text() : edit->toolTip();
            win[QStringLiteral("fields")] = fields;
            QJsonArray rows;
            for (QListWidget *list : w->findChildren<QListWidget *>())
                if (!list->inherits("BoxListWidget") && list->isVisible())
                    for (int i = 0; i < list->count(); ++i)
                        rows.append(list->item(i)->text());
            win[QStringLiteral("rows")] = rows;
            windows.append(win);
        }
        o[QStringLiteral("windows")] = windows;
        if (QWidget *modal = QApplication::activeModalWidget())
            o[QStringLiteral("modal")] = QString::fromLatin1(modal->metaObject()->className());
        if (QWidget *main = mainWindow())
            o[QStringLiteral("main")] = mainState(main);
        return o;
    }

    QString m_commands;
    QString m_answers;
    bool m_noticeOnly = false;
    qint64 m_offset = 0;
};

void installProbe()
{
    if (qEnvironmentVariableIsEmpty("SAFEDESK_JOURNEY_COMMANDS"))
        return;
    // Runs inside the application's constructor: wait for its event loop.
    QMetaObject::invokeMethod(
        qApp, [] { new JourneyProbe; }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
