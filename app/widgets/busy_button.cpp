/*
 * Swaps a button's label for a turning arc while it is busy. Setting the state disables the button
 * and runs a timer that moves the angle on and asks for repaints; painting reads both.
 */
#include "widgets/busy_button.h"

#include "theme.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QTimer>

BusyButton::BusyButton(const QString &text, QWidget *parent) : QPushButton(text, parent), spin_(new QTimer(this))
{
    spin_->setInterval(16);
    connect(spin_, &QTimer::timeout, this, [this] {
        // 45 steps of 16 ms make a full turn in about 0.72 seconds.
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

void BusyButton::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    // Leaving the busy state enables the button, so a caller with another reason to disable it
    // must do so afterwards.
    setEnabled(!busy);
    if (busy)
        spin_->start();
    else
        spin_->stop();
    update();
}

void BusyButton::paintEvent(QPaintEvent *event)
{
    if (!busy_) {
        QPushButton::paintEvent(event);
        return;
    }
    // The frame as the style draws it, without the label; then the spinner.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    QPainter painter(this);
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = 18;
    const QRectF circle(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
    QPen pen(onFilled(), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts sixteenths of a degree anticlockwise, so the minus turns the arc clockwise.
    painter.drawArc(circle, -angle_ * 16, 270 * 16);
}
