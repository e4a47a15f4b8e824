#pragma once

// Small pieces the money pages share: the floating buttons over a page's bottom-right
// corner, a struck-through name for what is switched off, and the figure tile.

#include "icons.h"
#include "widgets/ink_label.h"

#include <QFrame>

#include <QString>

class QFont;
class QPushButton;
class QWidget;

// A round button (`text` empty) or a wide one with its text, floating over `page`'s
// bottom-right corner in every state of the page; buttons added later stand above the
// earlier ones. Named `name` for screen readers and tests.
QPushButton *addFloatingButton(QWidget *page, Icon icon, const QString &name, const QString &text = {});

// `font` struck through when `off`.
QFont struckWhen(QFont font, bool off);

// A figure with its label: a bordered box with rounded corners, the label small and
// muted above the value, larger and bold, in `color` when given (the text colour
// otherwise). Named by its label for screen readers and tests.
class FigureTile : public QFrame {
    Q_OBJECT
public:
    FigureTile(const QString &label, const QString &value, Ink color = {}, QWidget *parent = nullptr);
    FitLabel *value() const { return value_; }

private:
    FitLabel *value_;
};

// Tiles side by side in one row of equal widths.
QWidget *tileRow(const QList<QWidget *> &tiles);
