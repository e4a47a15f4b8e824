/*
 * Builds the small widgets and the font variant that the money pages reuse.
 */
#include "screens/money/money_parts.h"

#include "theme.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>

// The font arrives by value, so the caller's own font keeps its setting.
QFont struckWhen(QFont font, bool off)
{
    font.setStrikeOut(off);
    return font;
}

FigureTile::FigureTile(const QString &label, const QString &value, Ink color, QWidget *parent) : QFrame(parent)
{
    setProperty("card", true);
    setAccessibleName(label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Space::medium, Space::medium, Space::medium, Space::medium);
    column->setSpacing(Space::tight);
    column->addWidget(new InkLabel(label, themeFont(TypeScale::caption), ink(&Palette::muted), this));
    // The whole figure in a smaller type rather than a cut one, however narrow the tile.
    value_ = new FitLabel(value, TypeScale::prominent, color ? color : ink(&Palette::ink), this);
    column->addWidget(value_);
}

QWidget *tileRow(const QList<QWidget *> &tiles)
{
    // The row starts without a parent, so the caller must place it in a layout or delete it.
    // Adding the tiles makes them its children, and they go with it; the equal stretch of 1 shares
    // out the width.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::small);
    for (QWidget *tile : tiles)
        layout->addWidget(tile, 1);
    return row;
}
