#pragma once

// A one-line label whose colour is picked from the palette each time it is drawn,
// so that it follows a switch of the theme without being rebuilt. Text that does not
// fit is cut with "…". text() stays the whole text.

#include "theme.h"

#include <QLabel>

#include <functional>

using Ink = std::function<QColor()>;

// The palette role `role` as it is at drawing time, e.g. ink(&Palette::muted).
Ink ink(QColor Palette::*role);
// A colour that is the same in both palettes.
Ink fixedInk(QColor colour);

class InkLabel : public QLabel {
    Q_OBJECT
public:
    InkLabel(const QString &text, const QFont &font, Ink colour, QWidget *parent = nullptr);

    void setInk(Ink colour);
    QColor currentColor() const { return ink_(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ink ink_;
};

// A figure that shrinks its type, half a pixel at a time, until the whole text fits
// the room it is given (a money tile on a narrow page), instead of being cut.
class FitLabel : public InkLabel {
    Q_OBJECT
public:
    FitLabel(const QString &text, const TypeStyle &style, Ink colour, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Also when drawn: the room a layout gives may settle after the last resize seen.
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();

    TypeStyle style_;
};
