// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopOpener.h"

#include "ManagerLogging.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kScheme = QStringLiteral("file");
QPointer<DesktopOpener> s_installed;

} // namespace

DesktopOpener::DesktopOpener(QObject *parent)
    : QObject(parent)
{
}

DesktopOpener::~DesktopOpener()
{
    if (s_installed == this)
        QDesktopServices::unsetUrlHandler(kScheme);
    // A generic desktop's xdg-open runs the file manager in its own process
    // and waits for it: deleting the QProcess would kill the window the
    // user just opened. Let it go on alone.
    for (QProcess *process : findChildren<QProcess *>()) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning)
            process->setParent(nullptr);
    }
}

void DesktopOpener::install()
{
    s_installed = this;
    QDesktopServices::setUrlHandler(kScheme, this, "openUrl");
}

DesktopOpener *DesktopOpener::instance()
{
    return s_installed;
}

void DesktopOpener::openUrl(const QUrl &url)
{
    // The opener QDesktopServices would start on this desktop.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        openWithoutOpener(url);
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(opener);
    // A path, not a URL: it is absolute, so never taken for an option.
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::errorOccurred, this, [this, process, url](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        report(url, QStringLiteral("xdg-open did not start: ") + process->errorString());
        process->deleteLater();
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, process, url](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit)
                    report(url, QStringLiteral("xdg-open crashed"));
                else if (code != 0)
                    report(url, QStringLiteral("xdg-open exited with status %1").arg(code));
                process->deleteLater();
            });
    process->start();
}

void DesktopOpener::openWithoutOpener(const QUrl &url)
{
    // Without xdg-open Qt tries what else it knows; only its answer is
    // known then.
    const bool installed = s_installed == this;
    if (installed)
        QDesktopServices::unsetUrlHandler(kScheme);
    const bool started = QDesktopServices::openUrl(url);
    if (installed)
        QDesktopServices::setUrlHandler(kScheme, this, "openUrl");
    if (!started)
        report(url, QStringLiteral("no program to open it with"));
}

void DesktopOpener::report(const QUrl &url, const QString &cause)
{
    qCWarning(lcManager).noquote() << "the desktop could not open" << url.toString() << "-" << cause;
    Q_EMIT signal_openFailed(url);
}
