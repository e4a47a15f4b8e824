#pragma once

// Small pieces the money pages share: the floating buttons over a page's bottom-right
// corner (kit/floating_button.h), a struck-through name for what is switched off, and
// the figure tile.

#include "icons.h"
#include "kit/floating_button.h"
#include "widgets/ink_label.h"

#include <QFrame>

#include <QString>

class QFont;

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
