/*
 * Draws one line of text in a colour fetched at each paint and cuts it with an ellipsis; FitLabel
 * shrinks its font before it lets that happen. Its fit() sets the label's own font, which the
 * inherited paint then reads, so fit() has to run first.
 */
#include "widgets/ink_label.h"

#include <QFontMetrics>
#include <QPainter>

Ink ink(QColor Palette::*role)
{
    // Holds the role, not a colour, so every call reads the palette in force at that moment.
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

FitLabel::FitLabel(const QString &text, const TypeStyle &style, Ink colour, QWidget *parent)
    : InkLabel(text, themeFont(style), std::move(colour), parent), style_(style)
{
}

QSize FitLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void FitLabel::resizeEvent(QResizeEvent *event)
{
    InkLabel::resizeEvent(event);
    fit();
}

void FitLabel::paintEvent(QPaintEvent *event)
{
    fit();
    InkLabel::paintEvent(event);
}

void FitLabel::fit()
{
    const int room = contentsRect().width();
    // Starts from the full size each time, so the type grows back when the room does. At 4 or
    // below the loop gives up and the inherited ellipsis takes over.
    double size = style_.size;
    QFont fitted = themeFont(style_, size);
    // Measured as the label cuts it: the elision's measure, letter spacing and all.
    while (size > 4 && QFontMetrics(fitted).elidedText(text(), Qt::ElideRight, room) != text()) {
        size -= 0.5;
        fitted = themeFont(style_, size);
    }
    // fit() also runs inside a paint, so the font is set only when it differs; otherwise a paint
    // could keep asking for the next.
    if (fitted != font())
        setFont(fitted);
}
