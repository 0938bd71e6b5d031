// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the user manual from its HTML source into the PDF that the help
// menu and F1 open. Runs at build time, so it needs nothing but QtGui.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    // No display at build time; the offscreen platform still has real fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.html OUTPUT.pdf VERSION\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkmanual: cannot read %s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    QString html = QString::fromUtf8(source.readAll());
    html.replace(QLatin1String("@SAFEDESK_VERSION@"), QString::fromLocal8Bit(argv[3]));

    // Written beside the target and renamed, so a failed run never leaves a
    // truncated manual that the build would take as up to date.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "mkmanual: cannot write %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    {
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("Safedesk User Manual"));
        writer.setCreator(QStringLiteral("Safedesk"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        doc.setHtml(html);
        // print() paginates a copy with 2 cm margins and numbers the pages.
        doc.print(&writer);
    }
    if (!out.commit()) {
        std::fprintf(stderr, "mkmanual: cannot write %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
