/*
 * Paints a flat icon button by hand, with a rounded highlight under the pointer, and builds the
 * refresh button from it. The ink function is called at each paint, so a new colour or glyph needs
 * a repaint and nothing more.
 */
#include "widgets/icon_button.h"

#include <QPainter>
#include <QPainterPath>

IconButton::IconButton(Icon icon, Ink colour, int pixelSize, const QString &tooltip, QWidget *parent)
    : QToolButton(parent), icon_(icon), ink_(std::move(colour)), pixelSize_(pixelSize)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Has Qt repaint when the pointer enters or leaves, which the highlight in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
}

void IconButton::setGlyph(Icon icon)
{
    icon_ = icon;
    update();
}

QSize IconButton::sizeHint() const
{
    // 8 px round the icon on each side: a 22 px icon asks for 38 by 38.
    const int side = pixelSize_ + 16;
    return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), Radius::control, Radius::control);
        painter.fillPath(path, ::palette().selection);
    }
    QColor colour = ink_();
    if (!isEnabled())
        colour.setAlphaF(0.38f);
    paintIcon(painter, rect(), icon_, colour, pixelSize_);
}

IconButton *newRefreshButton(QWidget *page, std::function<void()> reload)
{
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), page);
    QObject::connect(refresh, &QToolButton::clicked, page, [reload] { reload(); });
    return refresh;
}
