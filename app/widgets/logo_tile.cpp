#include "logo_tile.h"

#include "icons.h"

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
    shade.setColorAt(0, QColor(0xFF0B2E4A));
    shade.setColorAt(1, QColor(0xFF1B5A7A));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), width() * 0.28, width() * 0.28);
    painter.fillPath(path, shade);
    paintIcon(painter, rect(), Icon::MedicalServices, QColor(0xFF2FA9C6), int(width() * 0.5));
}
