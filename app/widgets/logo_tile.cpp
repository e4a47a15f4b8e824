/*
 * Paints a square tile with a diagonal gradient and an icon in its middle. Corners and icon follow
 * the width: a side of 64 gives a radius of 17.92 and a 32 px icon.
 */
#include "widgets/logo_tile.h"

#include "icons.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

LogoTile::LogoTile(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
}

void LogoTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, width(), height());
    shade.setColorAt(0, brandNavy());
    shade.setColorAt(1, brandLogoShadeTo());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), width() * 0.28, width() * 0.28);
    painter.fillPath(path, shade);
    paintIcon(painter, rect(), Icon::MedicalServices, brandTeal(), int(width() * 0.5));
}
