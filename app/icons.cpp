#include "icons.h"

#include "theme.h"

#include <QGlyphRun>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QResource>

namespace {

// Draws the glyph at whatever size and pixel ratio Qt asks for, so icons stay sharp.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(Icon icon, QColor color, int pixelSize, QColor Palette::*ink = nullptr)
        : icon_(icon), color_(color), size_(pixelSize), ink_(ink)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // A themed icon picks its colour when drawn, so it follows a theme switch.
        QColor color = ink_ ? ::palette().*ink_ : color_;
        if (mode == QIcon::Disabled)
            color.setAlphaF(0.38f);
        paintIcon(*painter, rect, icon_, color, qMin(rect.width(), rect.height()));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(size_, size_).expandedTo(size));
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(icon_, color_, size_, ink_); }

private:
    Icon icon_;
    QColor color_;
    int size_;
    QColor Palette::*ink_;
};

} // namespace

QString iconText(Icon icon)
{
    return QString(QChar(char16_t(icon)));
}

namespace {

// The icon font straight from the program's resources, one per pixel size. Going by
// family name through the font database would let the system's copy of the same family
// win, and Debian installs it as WOFF2 too, which costs a decompression at start-up.
const QRawFont &iconFont(int pixelSize)
{
    static QHash<int, QRawFont> bySize;
    if (const auto found = bySize.constFind(pixelSize); found != bySize.cend())
        return *found;
    static const QByteArray data = [] {
        loadThemeFonts(); // makes the embedded resources available
        const QResource resource(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        if (resource.compressionAlgorithm() == QResource::NoCompression)
            return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
        return resource.uncompressedData();
    }();
    return *bySize.insert(pixelSize, QRawFont(data, pixelSize));
}

} // namespace

void paintIcon(QPainter &painter, const QRectF &rect, Icon icon, const QColor &color, int pixelSize)
{
    const QRawFont &font = iconFont(qMax(1, pixelSize));
    const QList<quint32> glyphs = font.glyphIndexesForString(iconText(icon));
    if (!font.isValid() || glyphs.size() != 1 || glyphs.first() == 0)
        return;
    // Centred as a line of text would be: the advance across, ascent and descent down.
    const qreal advance = font.advancesForGlyphIndexes(glyphs).value(0).x();
    const QPointF origin(rect.center().x() - advance / 2,
                         rect.center().y() - (font.ascent() + font.descent()) / 2 + font.ascent());
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions({QPointF(0, 0)});
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    painter.drawGlyphRun(origin, run);
    painter.restore();
}

QIcon makeIcon(Icon icon, const QColor &color, int pixelSize)
{
    return QIcon(new GlyphIconEngine(icon, color, pixelSize));
}

QIcon themeIcon(Icon icon, QColor Palette::*ink, int pixelSize)
{
    return QIcon(new GlyphIconEngine(icon, QColor(), pixelSize, ink));
}
