/*
 * Draws a switch by hand on top of a checkable button, which keeps the on/off state and handles
 * mouse and keyboard. sizeHint reserves room for the label, a gap and the track, and paintEvent
 * divides the width in the same way from the right edge, so both must keep using the same
 * constants.
 */
#include "widgets/toggle_switch.h"

#include "theme.h"

#include <QPainter>

namespace {
constexpr int trackWidth = 44;
constexpr int trackHeight = 26;
constexpr int labelGap = 12;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Without a label the hint is just the track, so the size is fixed; the labelled constructor
    // leaves it to the layouts.
    setFixedSize(sizeHint());
}

ToggleSwitch::ToggleSwitch(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setText(label);
    setAccessibleName(label);
    setFont(themeFont(TypeScale::body));
}

QSize ToggleSwitch::sizeHint() const
{
    if (text().isEmpty())
        return {trackWidth, trackHeight};
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + labelGap + trackWidth, qMax(trackHeight + 2, metrics.height() + 8)};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 44×26 box shrinks to a 42×20 track, which leaves a knob of 16 with 2 pixels of room
    // around it.
    const QRectF track = QRectF(width() - trackWidth, (height() - trackHeight) / 2.0, trackWidth, trackHeight)
                             .adjusted(1, 3, -1, -3);
    QColor fill = isChecked() ? p.accent : p.line;
    if (!isEnabled())
        fill.setAlphaF(0.45f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(p.surface);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(p.accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    }
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? p.ink : p.muted);
        painter.setFont(font());
        painter.drawText(QRectF(0, 0, width() - trackWidth - labelGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
}
