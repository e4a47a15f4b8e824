#include "widgets/ink_label.h"

#include <QFontMetrics>
#include <QPainter>

Ink ink(QColor Palette::*role)
{
    return [role] { return ::palette().*role; };
}

Ink fixedInk(QColor colour)
{
    return [colour] { return colour; };
}

InkLabel::InkLabel(const QString &text, const QFont &font, Ink colour, QWidget *parent)
    : QLabel(text, parent), ink_(std::move(colour))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
}

void InkLabel::setInk(Ink colour)
{
    ink_ = std::move(colour);
    update();
}

QSize InkLabel::minimumSizeHint() const
{
    // Narrow enough to be cut instead of pushing its neighbours away.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QChar(0x2026)) * 2, QLabel::minimumSizeHint().height());
}

void InkLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ink_());
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
