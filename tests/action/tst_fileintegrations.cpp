// SPDX-License-Identifier: GPL-3.0-or-later
// The menu entries installed for Dolphin, Nemo and Caja, as those file
// managers read them: key files whose every entry starts vaultry-action
// with an action it knows, offered where the file manager can tell a box.
#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

using Group = QMap<QString, QString>;

// The desktop-entry key-file syntax, strictly: groups, key=value lines,
// comments and blank lines; a repeated group or key is an error.
bool parseKeyFile(const QString &path, QMap<QString, Group> &groups, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression groupLine(QStringLiteral("^\\[([^\\[\\]]+)\\]$"));
    static const QRegularExpression keyLine(QStringLiteral("^([A-Za-z0-9-]+(\\[[^\\]]+\\])?) *= *(.*)$"));
    QString current;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch g = groupLine.match(line);
        if (g.hasMatch()) {
            current = g.captured(1);
            if (groups.contains(current)) {
                error = QStringLiteral("line %1: group %2 repeated").arg(i + 1).arg(current);
                return false;
            }
            groups[current];
            continue;
        }
        const QRegularExpressionMatch k = keyLine.match(line);
        if (!k.hasMatch() || current.isEmpty() || groups[current].contains(k.captured(1))) {
            error = QStringLiteral("line %1: %2").arg(i + 1).arg(line);
            return false;
        }
        groups[current].insert(k.captured(1), k.captured(3));
    }
    return true;
}

// A list value: entries ended by ";".
QStringList listOf(const QString &value)
{
    QStringList items = value.split(QLatin1Char(';'));
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QString integrations()
{
    return QStringLiteral(INTEGRATIONS_DIR);
}

} // namespace

class TestFileIntegrations : public QObject
{
    Q_OBJECT

    // Every Exec line names the installed vaultry-action, asks for errors
    // in a dialog, then names an action it takes and the file manager's
    // placeholder for the folder.
    void checkExec(const QString &exec, const QString &placeholder)
    {
        QStringList words = exec.split(QLatin1Char(' '));
        QCOMPARE(words.size(), 4);
        QCOMPARE(words.at(0), QStringLiteral(INSTALLED_ACTION));
        QCOMPARE(words.at(1), QStringLiteral("--show-errors"));
        words.removeAt(1);
        QCOMPARE(words.at(2), placeholder);
        // The built program tells an action it knows (a missing folder is
        // refused) from one it does not (the usage).
        QProcess p;
        p.start(QStringLiteral(VAULTRY_ACTION), {words.at(1), QStringLiteral("/nonexistent/box")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(!err.contains(QLatin1String("usage:")), qPrintable(words.at(1) + QLatin1String(": ") + err));
    }

private Q_SLOTS:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // desktop-file-validate knows only applications, links and directories;
    // a service menu is a KDE service, so the keys that only a service uses
    // are its only findings.
    void dolphinServiceMenu()
    {
        const QString path = integrations() + QStringLiteral("/kio/servicemenus/vaultry-box-actions.desktop");
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        QVERIFY(validate.waitForFinished(30000));
        const QStringList findings =
            QString::fromUtf8(validate.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &finding : findings) {
            QVERIFY2(finding.contains(QLatin1String("but the type is \"Service\" while this key is only valid for "
                                                    "type \"Application\"")),
                     qPrintable(finding));
        }

        QMap<QString, Group> groups;
        QString error;
        QVERIFY2(parseKeyFile(path, groups, error), qPrintable(error));
        const Group entry = groups.value(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Service"));
        QCOMPARE(entry.value(QStringLiteral("ServiceTypes")), QStringLiteral("KonqPopupMenu/Plugin"));
        QCOMPARE(listOf(entry.value(QStringLiteral("MimeType"))), QStringList{QStringLiteral("inode/directory")});
        QCOMPARE(entry.value(QStringLiteral("X-KDE-RequiredNumberOfUrls")), QStringLiteral("1"));
        const QStringList actions = listOf(entry.value(QStringLiteral("Actions")));
        QCOMPARE(actions.size(), 5);
        for (const QString &action : actions) {
            const Group group = groups.value(QStringLiteral("Desktop Action ") + action);
            QVERIFY2(!group.value(QStringLiteral("Name")).isEmpty(), qPrintable(action));
            checkExec(group.value(QStringLiteral("Exec")), QStringLiteral("%f"));
        }
    }

    void nemoActions()
    {
        const QStringList files = QDir(integrations() + QStringLiteral("/nemo/actions"))
                                      .entryList({QStringLiteral("*.nemo_action")}, QDir::Files);
        QCOMPARE(files.size(), 6);
        for (const QString &name : files) {
            QMap<QString, Group> groups;
            QString error;
            QVERIFY2(parseKeyFile(integrations() + QStringLiteral("/nemo/actions/") + name, groups, error),
                     qPrintable(name + QLatin1String(": ") + error));
            QCOMPARE(groups.keys(), QStringList{QStringLiteral("Nemo Action")});
            const Group action = groups.first();
            QVERIFY2(!action.value(QStringLiteral("Name")).isEmpty(), qPrintable(name));
            const bool create = name == QLatin1String("vaultry-create.nemo_action");
            // A box is one selected folder; a new box goes where the
            // background was clicked.
            QCOMPARE(action.value(QStringLiteral("Selection")), create ? QStringLiteral("none") : QStringLiteral("s"));
            QCOMPARE(listOf(action.value(QStringLiteral("Extensions"))),
                     QStringList{create ? QStringLiteral("any") : QStringLiteral("dir")});
            QCOMPARE(action.value(QStringLiteral("Quote")), QStringLiteral("double"));
            checkExec(action.value(QStringLiteral("Exec")), create ? QStringLiteral("%P") : QStringLiteral("%F"));
        }
    }

    // Caja reads these through its actions extension; Folders is matched as
    // a glob against the folder holding the selection.
    void cajaActions()
    {
        const QStringList files = QDir(integrations() + QStringLiteral("/file-manager/actions"))
                                      .entryList({QStringLiteral("vaultry-*.desktop")}, QDir::Files);
        QCOMPARE(files.size(), 6);
        for (const QString &name : files) {
            QMap<QString, Group> groups;
            QString error;
            QVERIFY2(parseKeyFile(integrations() + QStringLiteral("/file-manager/actions/") + name, groups, error),
                     qPrintable(name + QLatin1String(": ") + error));
            const Group entry = groups.value(QStringLiteral("Desktop Entry"));
            QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Action"));
            QVERIFY2(!entry.value(QStringLiteral("Name")).isEmpty(), qPrintable(name));
            const QStringList profiles = listOf(entry.value(QStringLiteral("Profiles")));
            QCOMPARE(profiles.size(), 1);
            const Group profile = groups.value(QStringLiteral("X-Action-Profile ") + profiles.first());
            QCOMPARE(profile.value(QStringLiteral("SelectionCount")), QStringLiteral("=1"));
            QCOMPARE(listOf(profile.value(QStringLiteral("MimeTypes"))), QStringList{QStringLiteral("inode/directory")});
            if (name == QLatin1String("vaultry-create.desktop")) {
                QCOMPARE(listOf(profile.value(QStringLiteral("Basenames"))), QStringList{QStringLiteral(".box")});
                checkExec(profile.value(QStringLiteral("Exec")), QStringLiteral("%f"));
                continue;
            }
            const QStringList folders = listOf(profile.value(QStringLiteral("Folders")));
            QCOMPARE(folders.size(), 1);
            const QRegExp glob(folders.first(), Qt::CaseSensitive, QRegExp::Wildcard);
            QVERIFY(glob.exactMatch(QStringLiteral("/home/alice/.box")));
            QVERIFY(!glob.exactMatch(QStringLiteral("/home/alice/.box/work")));
            QVERIFY(!glob.exactMatch(QStringLiteral("/home/alice/Documents")));
            checkExec(profile.value(QStringLiteral("Exec")), QStringLiteral("%f"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFileIntegrations)
#include "tst_fileintegrations.moc"
