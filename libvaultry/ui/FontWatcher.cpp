// SPDX-License-Identifier: GPL-3.0-or-later
#include "FontWatcher.h"

#include "DesktopSettings.h"
#include "VaultryLogging.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <qgsettings.h>

namespace {
// Only this key changes font sizes. Every other key of the schema is just forwarded through
// updateStatus.
const QString SystemFontSizeKey = QStringLiteral("systemFontSize");

int readSystemFontSize(const QGSettings *settings)
{
    // Accept a double-typed key too: some desktops store the size that way.
    return qRound(DesktopSettings::value(settings, SystemFontSizeKey).toDouble());
}
} // namespace

// One special content, which owns its widgetcontent record. `base` and `start` are point sizes.
// `text` and `width` are used only by the Label and Button kinds.
struct FontWatcher::Special
{
    std::unique_ptr<widgetcontent> content;
    Kind kind = Kind::Single;
    float factor = 1.0f;
    int pixelSize = 0;
    QFont font;
    QString text;
    int width = 0;
    double base = 0;
    double start = 0;
};

FontWatcher::FontWatcher(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    hide();
    m_pSettings = DesktopSettings::open(DesktopSettings::StyleSchema, this);
    // The initial size is stored once. Every later special size is measured as a change from it.
    m_nSystemFontSize = readSystemFontSize(m_pSettings);
    m_nInitFontSize = m_nSystemFontSize;
    applyRegistered(m_nInitFontSize);
    // Without the schema there is no connection, so sizes stay at their initial values.
    if (m_pSettings)
        connect(m_pSettings, &QGSettings::changed, this, &FontWatcher::onSettingChanged);
}

FontWatcher::~FontWatcher()
{
    // The plain records are owned here. The specials' records are freed by their unique_ptr.
    qDeleteAll(m_listContents);
}

void FontWatcher::addItemContentsWidget(QWidget *widget)
{
    if (!widget)
        return;
    auto *content = new widgetcontent;
    // Qt reports -1 for a point-sized font. Such a widget never exceeds the 1.3 threshold in
    // applyRegistered, so it always follows.
    content->nPixelSize = widget->font().pixelSize();
    content->fPointSize = widget->font().pointSizeF();
    content->pWidget = widget;
    m_listContents.append(content);
}

widgetcontent *FontWatcher::fontSpecial(QWidget *widget, int limit)
{
    // This record is not stored anywhere. It belongs to the caller until one of the
    // set*ContentSpecial operations takes it over.
    auto *content = new widgetcontent;
    if (widget) {
        content->nPixelSize = widget->font().pixelSize();
        content->fPointSize = widget->font().pointSizeF();
    }
    content->pWidget = widget;
    content->nLimit = limit;
    return content;
}

void FontWatcher::setSpecialFontSize(int size)
{
    m_nSpecialFontSize = size;
}

void FontWatcher::setSingleContentSpecial(widgetcontent *content, float factor, int pixelSize,
                                          QFont font)
{
    addSpecial(content, Kind::Single, factor, pixelSize, font, QString(), 0);
}

void FontWatcher::setLimitContentSpecial(widgetcontent *content, float factor, int pixelSize,
                                         QFont font, QString text, int width)
{
    addSpecial(content, Kind::Label, factor, pixelSize, font, text, width);
}

void FontWatcher::setBtnContentSpecial(widgetcontent *content, float factor, int pixelSize,
                                       QFont font, QString text, int width)
{
    addSpecial(content, Kind::Button, factor, pixelSize, font, text, width);
}

void FontWatcher::addSpecial(widgetcontent *content, Kind kind, float factor, int pixelSize,
                             const QFont &font, const QString &text, int width)
{
    if (!content)
        return;
    auto special = std::make_unique<Special>();
    special->content.reset(content);
    special->kind = kind;
    special->factor = factor;
    special->pixelSize = pixelSize;
    special->font = font;
    special->text = text;
    special->width = width;
    // The record is already owned by `special`, so this early return frees it together with the
    // special.
    QWidget *widget = content->pWidget;
    if (!widget) {
        qCWarning(lcUi) << "FontWatcher: special font content without a widget ignored";
        return;
    }
    // A pixel size of zero or less keeps the given font's own size.
    if (pixelSize > 0)
        special->font.setPixelSize(pixelSize);
    // A Single widget keeps its current font until applySpecial below sets the start size.
    if (kind != Kind::Single)
        widget->setFont(special->font);
    // The resolved size: a pixel-sized font reports no point size of its own.
    special->base = QFontInfo(special->font).pointSizeF();
    // For example, with base 12, initial size 11 and factor 1, start is 12 + 1 * 1 = 13 points.
    special->start = special->base + (m_nInitFontSize - 10) * double(factor);
    QFont startFont = special->font;
    startFont.setPointSizeF(special->start);
    applySpecial(*special, startFont);
    m_specials.push_back(std::move(special));
}

void FontWatcher::applySpecial(Special &special, const QFont &font)
{
    QWidget *widget = special.content->pWidget;
    if (!widget)
        return;
    widget->setFont(font);
    if (special.kind == Kind::Single)
        return;
    // The text is elided in the metrics of the font being applied, so a larger font shows fewer
    // characters within the same width.
    const QString elided = QFontMetrics(font).elidedText(special.text, Qt::ElideRight, special.width);
    if (special.kind == Kind::Label) {
        // The cast fails for a widget of another type, which then gets only the font.
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(elided);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(elided);
    }
}

void FontWatcher::applyRegistered(int systemSize)
{
    for (widgetcontent *content : qAsConst(m_listContents)) {
        QWidget *widget = content->pWidget;
        // With system size 11 the threshold is 14.3. A widget registered at 16 pixels is skipped,
        // while one at 14 pixels takes 11 points.
        if (!widget || content->nPixelSize > systemSize * 1.3)
            continue;
        QFont font = widget->font();
        // An integer point size replaces any pixel size the font had.
        font.setPointSize(systemSize);
        widget->setFont(font);
    }
}

void FontWatcher::onSettingChanged(const QString &key)
{
    const bool sizeChanged = key == SystemFontSizeKey;
    if (sizeChanged)
        m_nSystemFontSize = readSystemFontSize(m_pSettings);
    // The signal is emitted for every key, before any font below changes, so listeners still see
    // the old fonts.
    Q_EMIT updateStatus(key);
    if (sizeChanged)
        applyRegistered(m_nSystemFontSize);

    // Specials are recomputed on every key change. When the size did not change they get the same
    // value again.
    for (const auto &special : m_specials) {
        // With start 13, initial 11, factor 1 and system 14 the result is 16 points. With limit 26
        // the upper bound is 20, so 16 applies. A system size of 20 would give 22, and the widget
        // would keep its last size.
        const double size = (m_nSystemFontSize - m_nInitFontSize) * double(special->factor)
                            + special->start;
        if (size >= special->base && size <= special->content->nLimit / 1.3) {
            QFont font = special->font;
            font.setPointSizeF(size);
            applySpecial(*special, font);
        }
        // This runs after the check above, so at size 10 the configured pixel-sized font wins even
        // when a point size was just applied.
        if (m_nSystemFontSize == 10)
            applySpecial(*special, special->font);
    }
}
