// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutDialog.h"

#include "BundledImage.h"
#include "ManagerLogging.h"
#include "TitleBar.h"
#include "Translation.h"
#include "safedesk_version.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Used both as the button text and, after "mailto:", as the link target.
const char SupportEmail[] = "support@ondrel.com";

// The second non-empty field of "Key : value" as it stands, blanks kept.
QString fieldValue(const QString &line)
{
    // For example, "Release     : 3" gives " 3", with the leading blank kept. A line that has no
    // value after the colon gives an empty string.
    const QStringList fields = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return fields.size() >= 2 ? fields.at(1) : QString();
}

// Standard output of a package query; false when the program is not there.
bool runQuery(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess query;
    // The query is only read from; it gets no input.
    query.start(program, arguments, QIODevice::ReadOnly);
    // A program that will not start is expected on a system without that package manager, so it is
    // logged only at debug level.
    if (!query.waitForStarted(10000)) {
        qCDebug(lcManager).noquote() << "cannot run" << program << ":" << query.errorString();
        return false;
    }
    // A query that hangs is killed after ten seconds. Whatever it printed so far is still read,
    // and the call still returns true.
    if (!query.waitForFinished(10000)) {
        qCWarning(lcManager).noquote() << program << arguments.join(QLatin1Char(' ')) << "did not finish:" << query.errorString();
        query.kill();
        query.waitForFinished(1000);
    }
    *output = query.readAllStandardOutput();
    return true;
}

QString rpmVersion()
{
    QByteArray output;
    // rpm -qi prints "Key : value" lines for the installed package. If the package is unknown, no
    // Version line is found and the result is empty.
    if (!runQuery(QStringLiteral("rpm"), {QStringLiteral("-qi"), QStringLiteral("safedesk")}, &output))
        return QString();
    QString version;
    QString release;
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.startsWith(QLatin1String("Version")))
            version = fieldValue(line);
        else if (line.startsWith(QLatin1String("Release")))
            release = fieldValue(line);
    }
    // Version and release are joined only when both were found. With no release, the version
    // stands alone.
    if (!version.isEmpty() && !release.isEmpty())
        version += QLatin1Char('-') + release;
    return version;
}

// Debian systems have no rpm database. A package that was removed but left
// its configuration behind still has a version in dpkg's database, so only
// an installed one counts.
QString dpkgVersion()
{
    QByteArray output;
    // The format prints the status on the first line and the version on the second. For example,
    // an installed package gives "installed" followed by its version.
    if (!runQuery(QStringLiteral("dpkg-query"),
                  {QStringLiteral("--show"), QStringLiteral("--showformat=${db:Status-Status}\n${Version}\n"),
                   QStringLiteral("safedesk")},
                  &output))
        return QString();
    const QList<QByteArray> lines = output.split('\n');
    // An unknown package leaves the output empty, which splits into a single element and fails the
    // size check. A removed package whose configuration remains fails the status check.
    if (lines.size() < 2 || lines.at(0) != "installed")
        return QString();
    return QString::fromUtf8(lines.at(1)).trimmed();
}

} // namespace

QString AboutDialog::versionText()
{
    // rpm is asked first. An empty answer falls through to dpkg.
    QString version = rpmVersion();
    if (version.isEmpty())
        version = dpkgVersion();
    if (version.isEmpty()) {
        // Installed from a source build rather than a package: the build
        // knows its own version.
        return QLatin1String(SAFEDESK_VERSION).isEmpty() ? QStringLiteral("none")
                                                         : QStringLiteral(SAFEDESK_VERSION);
    }
    return version;
}

namespace {

// A package database can take seconds to answer: the window shows at once
// and the version follows when the lookup, off the GUI thread, has it.
void fillVersionLater(QLabel *label)
{
    // The prefix is shown at once with an empty version, so the label has text before the lookup
    // ends.
    label->setText(gtr("Software version: %1").arg(QString()));
    // The QPointer lets the queued call tell whether the label was destroyed while the lookup ran.
    const QPointer<QLabel> target(label);
    // versionText() runs on the new thread. It only runs processes and touches no widget there.
    QThread *lookup = QThread::create([target] {
        const QString version = AboutDialog::versionText();
        // The call is queued to qApp, which lives on the GUI thread, because widgets may only be
        // changed there.
        QMetaObject::invokeMethod(
            qApp,
            [target, version] {
                if (target)
                    target->setText(gtr("Software version: %1").arg(version));
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself once it finishes. Nothing else holds or joins it.
    QObject::connect(lookup, &QThread::finished, lookup, &QObject::deleteLater);
    lookup->start();
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : FlatDropWidget(parent)
    , m_versionLabel(new QLabel(this))
{
    setWindowTitle(gtr("About"));
    // Frameless, because the TitleBar below takes the place of the system frame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The fixed 420-pixel width matches the description box below, which is also 420 wide.
    setFixedSize(420, 500);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto *upper = new QWidget(this);
    upper->setObjectName(QStringLiteral("aboutUpper"));
    upper->setAutoFillBackground(true);
    // Its own role: it would otherwise take the dialog's base colour.
    upper->setBackgroundRole(QPalette::Window);
    QPalette pal = upper->palette();
    // This sets the panel's own Window colour, which is distinct from the dialog's Base
    // background.
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#E4E7EA")));
    upper->setPalette(pal);

    auto *titleBar = new TitleBar(upper);
    titleBar->setTitle(gtr("About"));
    titleBar->minimizeButton()->hide();
    titleBar->menuButton()->hide();
    titleBar->returnButton()->hide();
    // The title bar's close button closes the whole dialog.
    connect(titleBar->closeButton(), &QToolButton::clicked, this, &QWidget::close);

    auto *logo = new QPushButton(upper);
    logo->setFlat(true);
    logo->setFixedSize(96, 96);
    logo->setIconSize(QSize(96, 96));
    logo->setIcon(bundledIcon(QStringLiteral(":/images/image/logo.png")));
    // Only the icon shows. The button is flat and takes no focus.
    logo->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    logo->setFocusPolicy(Qt::NoFocus);

    auto *name = new QLabel(gtr("Dazi Dade"), upper);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setFixedSize(210, 28);
    name->setAlignment(Qt::AlignCenter);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);

    // The label was created with the dialog as its parent. This moves it into the upper panel so
    // that upperLayout can place it.
    m_versionLabel->setParent(upper);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setFixedWidth(210);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    // The lookup starts before the layout exists. Its text arrives later through the queued call.
    fillVersionLater(m_versionLabel);

    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 16);
    upperLayout->setSpacing(8);
    upperLayout->addWidget(titleBar);
    upperLayout->addWidget(logo, 0, Qt::AlignHCenter);
    upperLayout->addWidget(name, 0, Qt::AlignHCenter);
    upperLayout->addWidget(m_versionLabel, 0, Qt::AlignHCenter);

    auto *description = new QPlainTextEdit(this);
    description->setObjectName(QStringLiteral("descriptionEdit"));
    description->setReadOnly(true);
    description->setFrameShape(QFrame::NoFrame);
    // 420 is the dialog's full width, so the text spans it edge to edge.
    description->setFixedSize(420, 145);
    description->setPlainText(gtr(
        "File safe is a protection tool based on data isolation mechanism in kernel, which provides user data "
        "isolation and encryption protection functions, supports SM4 algorithm, realizes fine-grained control "
        "of one box one key and one file one key, and ensures user data security."));

    auto *support = new QLabel(gtr("Service & Support:"), this);
    auto *email = new QPushButton(QLatin1String(SupportEmail), this);
    email->setObjectName(QStringLiteral("emailBtn"));
    email->setFlat(true);
    email->setCursor(Qt::PointingHandCursor);
    email->setStyleSheet(QStringLiteral("border:none;background:transparent;text-decoration:underline;"));

    auto *supportRow = new QHBoxLayout;
    supportRow->setContentsMargins(24, 0, 24, 0);
    supportRow->addWidget(support);
    supportRow->addWidget(email);
    // The stretch keeps the support label and the link together at the left.
    supportRow->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    layout->addWidget(upper);
    layout->addWidget(description);
    layout->addLayout(supportRow);
    // The stretch takes the leftover height, so the content stays at the top of the fixed-size
    // dialog.
    layout->addStretch(1);

    // The clicked(bool) signal matches show_supportEmail(bool), which ignores its argument.
    connect(email, &QPushButton::clicked, this, &AboutDialog::show_supportEmail);
}

void AboutDialog::show_supportEmail(bool)
{
    // "mailto:" without slashes: with them the address parses as a host and
    // mail programs open an empty message.
    const QUrl url(QStringLiteral("mailto:") + QLatin1String(SupportEmail));
    // openUrl() returns false when the desktop has no handler for mailto. That is only logged; the
    // user gets no message.
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcManager).noquote() << "the desktop could not open" << url.toString();
}
