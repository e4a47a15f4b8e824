#include "icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

// Draws the glyph at whatever size and pixel ratio Qt asks for, so icons stay sharp.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(Icon icon, QColor color, int pixelSize) : icon_(icon), color_(color), size_(pixelSize) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = color_;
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

    QIconEngine *clone() const override { return new GlyphIconEngine(icon_, color_, size_); }

private:
    Icon icon_;
    QColor color_;
    int size_;
};

} // namespace

QString iconText(Icon icon)
{
    return QString(QChar(char16_t(icon)));
}

QFont iconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(qMax(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintIcon(QPainter &painter, const QRectF &rect, Icon icon, const QColor &color, int pixelSize)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, iconText(icon));
    painter.restore();
}

QIcon makeIcon(Icon icon, const QColor &color, int pixelSize)
{
    return QIcon(new GlyphIconEngine(icon, color, pixelSize));
}
