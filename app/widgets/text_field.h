#pragma once

// The text fields of the forms: a leading icon, the label as placeholder and
// accessible name (tests and screen readers find fields by it), and the field label
// above it.

#include "icons.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QWidget;
struct Palette;

QLineEdit *newTextField(const QString &label, Icon icon, const QColor &iconColour, QWidget *parent);
// The same with its icon in a colour of the palette, picked when drawn: it follows a
// switch of the theme (pages that stay open across one).
QLineEdit *newTextField(const QString &label, Icon icon, QColor Palette::*iconInk, QWidget *parent);
// Hides the field's input behind small dots "•", as the sign-in page does (the style's
// own mask is a large disc).
void hideAsPassword(QLineEdit *field);
QLabel *newFieldLabel(const QString &text, QWidget *parent);
