/*
 * Turns a three-quarter arc with a timer that showEvent() starts and hideEvent() stops, so a
 * hidden spinner causes no ticks; each tick advances the angle and requests a repaint.
 */
#include "widgets/spinner.h"

#include "theme.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(int side, QWidget *parent) : QWidget(parent), turn_(new QTimer(this))
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Yuklanmoqda"));
    turn_->setInterval(16);
    connect(turn_, &QTimer::timeout, this, [this] {
        // Steps of 6° every 16 ms make a full turn in 60 ticks, about a second.
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent *)
{
    turn_->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    turn_->stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = qMax(2.5, width() / 10.0);
    QPen pen(::palette().accent, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // drawArc() takes sixteenths of a degree, counted counter-clockwise; the negated angle makes
    // the arc turn clockwise.
    painter.drawArc(circle, -angle_ * 16, 270 * 16);
}
