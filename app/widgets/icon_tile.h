#pragma once

#include "icons.h"
#include "widgets/ink_label.h"

#include <QColor>
#include <QWidget>

// A square tile with rounded corners, a soft diagonal shade and an icon in the middle.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(Icon icon, const QColor &color, int size, QWidget *parent = nullptr);
    // The icon's colour picked from the palette when drawn.
    IconTile(Icon icon, Ink color, int size, QWidget *parent = nullptr);

    Icon icon() const { return icon_; }
    QColor color() const { return color_(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon icon_;
    Ink color_;
};

// An icon alone, drawn from the icon font whatever the style sheet says of fonts.
class Glyph : public QWidget {
    Q_OBJECT
public:
    Glyph(Icon icon, Ink color, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon icon_;
    Ink color_;
    int size_;
};
