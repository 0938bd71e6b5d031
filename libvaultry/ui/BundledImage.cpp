// SPDX-License-Identifier: GPL-3.0-or-later
#include "BundledImage.h"

#include "VaultryLogging.h"

#include <QApplication>
#include <QDebug>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

QImageReader *pngReader(QImageReader &reader, const QString &path)
{
    reader.setFileName(path);
    reader.setFormat("png");
    // Without this the reader still asks every plugin whether it knows "png".
    reader.setAutoDetectImageFormat(false);
    return &reader;
}

// Like the engine of QIcon(fileName), but it reads the file as a PNG and
// decodes it only when the icon is drawn: most icons made while the program
// starts belong to a window that is not shown yet.
class BundledIconEngine : public QIconEngine
{
public:
    BundledIconEngine(const QString &path, const QSize &size) : m_path(path), m_size(size) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : qreal(1);
        painter->drawPixmap(rect, pixmap(rect.size() * dpr, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        QSize actual = m_size;
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (!m_loaded) {
            m_loaded = true;
            m_pixmap = bundledPixmap(m_path);
        }
        if (m_pixmap.isNull())
            return QPixmap();
        QPixmap pm = m_pixmap;
        const QSize actual = actualSize(size, mode, state);
        if (pm.size() != actual)
            pm = pm.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            // Disabled and selected icons as the style draws them, as for
            // any other pixmap icon.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) const override { return {m_size}; }
    QString key() const override { return QStringLiteral("BundledIconEngine"); }
    QIconEngine *clone() const override { return new BundledIconEngine(*this); }

    void virtual_hook(int id, void *data) override
    {
        // Made only for a readable PNG, so never null.
        if (id == QIconEngine::IsNullHook)
            *static_cast<bool *>(data) = false;
        else
            QIconEngine::virtual_hook(id, data);
    }

private:
    QString m_path;
    QSize m_size;
    bool m_loaded = false;
    QPixmap m_pixmap;
};

} // namespace

QPixmap bundledPixmap(const QString &path)
{
    QImageReader reader;
    const QImage image = pngReader(reader, path)->read();
    if (image.isNull()) {
        qCWarning(lcUi).noquote() << "cannot read the bundled image" << path << ":" << reader.errorString();
        return QPixmap();
    }
    return QPixmap::fromImage(image);
}

QIcon bundledIcon(const QString &path)
{
    // The header only, so that a wrong path shows now and not at painting.
    QImageReader reader;
    const QSize size = pngReader(reader, path)->size();
    if (!size.isValid()) {
        qCWarning(lcUi).noquote() << "cannot read the bundled image" << path << ":" << reader.errorString();
        return QIcon();
    }
    return QIcon(new BundledIconEngine(path, size));
}

QIcon themedIcon(const QString &name, const QString &fallback)
{
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = bundledIcon(fallback);
    return icon;
}
