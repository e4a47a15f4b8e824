/*
 * Paints two fixed-size squares: an icon on a shaded, outlined tile, and an icon alone. Both keep
 * their colour as a function called at each paint; the constructor that takes a plain QColor wraps
 * it in one, so a single drawing path serves both kinds.
 */
#include "widgets/icon_tile.h"

#include "theme.h"

#include <QPainter>
#include <QPainterPath>

IconTile::IconTile(Icon icon, const QColor &color, int size, QWidget *parent)
    : IconTile(icon, fixedInk(color), size, parent)
{
}

IconTile::IconTile(Icon icon, Ink color, int size, QWidget *parent)
    : QWidget(parent), icon_(icon), color_(std::move(color))
{
    setFixedSize(size, size);
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = width();
    // Half a pixel in on each side, so that the 1 px outline lies wholly inside the widget instead
    // of being cut at its edge.
    const QRectF square = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // Corners and icon grow with the tile: a side of 40 gives a radius of 11.2 and a 20 px icon.
    path.addRoundedRect(square, side * 0.28, side * 0.28);
    QLinearGradient shade(square.topLeft(), square.bottomRight());
    shade.setColorAt(0, tileShadeFrom());
    shade.setColorAt(1, tileShadeTo());
    painter.fillPath(path, shade);
    QColor outline = ::palette().iconInk;
    outline.setAlphaF(0.14f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    paintIcon(painter, rect(), icon_, color_(), qRound(side * 0.5));
}

Glyph::Glyph(Icon icon, Ink color, int size, QWidget *parent)
    : QWidget(parent), icon_(icon), color_(std::move(color)), size_(size)
{
    setFixedSize(size, size);
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, rect(), icon_, color_(), size_);
}
