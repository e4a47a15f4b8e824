/*
 * Paints a pill, its dot and its text from one colour, which each paint asks of the virtual
 * color(). The plain badge returns the colour it stores, while the status badge looks one up from
 * its current status, so the base's stored colour goes unused there.
 */
#include "widgets/soft_badge.h"

#include "theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kPadX = 10;
constexpr double kPadY = 5;
constexpr double kDot = 7;
constexpr double kGap = 6;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

SoftBadge::SoftBadge(const QString &text, const QColor &color, const TypeStyle &style, QWidget *parent)
    : QWidget(parent), text_(text), color_(color)
{
    setFont(themeFont(style));
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SoftBadge::setText(const QString &text)
{
    text_ = text;
    setAccessibleName(text_);
    // The size policy is fixed, so the layout must be told that the hint changed with the text.
    updateGeometry();
    update();
}

QSize SoftBadge::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up below so that fractions are not cut off: a text 40.2 wide gives 10 + 7 + 6 + 40.2
    // + 10 = 73.2, hence 74.
    const double width = kPadX + kDot + kGap + metrics.horizontalAdvance(text_) + kPadX;
    const double height = kPadY + metrics.height() + kPadY;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void SoftBadge::paintEvent(QPaintEvent *)
{
    const QColor c = color();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    painter.fillPath(path, withAlpha(c, paletteDark ? 0.16 : 0.10));
    painter.setPen(QPen(withAlpha(c, 0.35), 1));
    painter.drawPath(path);

    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawEllipse(QPointF(kPadX + kDot / 2, height() / 2.0), kDot / 2, kDot / 2);

    painter.setPen(c);
    painter.setFont(font());
    // Only half the right padding is held back, which leaves the text some slack: at width 74 it
    // gets 74 - 23 - 5 = 46.
    const QRectF textRect(kPadX + kDot + kGap, 0, width() - (kPadX + kDot + kGap) - kPadX / 2, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text_);
}

StatusBadge::StatusBadge(const QString &status, const TypeStyle &style, QWidget *parent)
    : SoftBadge(statusLabel(status), QColor(), style, parent), status_(status)
{
}

void StatusBadge::setStatus(const QString &status)
{
    status_ = status;
    // The repaint that setText() schedules also picks up the new status's colour.
    setText(statusLabel(status));
}

QColor StatusBadge::color() const
{
    return statusColor(status_);
}
