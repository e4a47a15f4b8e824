#pragma once

// The text fields of the forms: a leading icon, the label as placeholder and
// accessible name (tests and screen readers find fields by it), and the field label
// above it.

#include "icons.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QWidget;

QLineEdit *newTextField(const QString &label, Icon icon, const QColor &iconColour, QWidget *parent);
QLabel *newFieldLabel(const QString &text, QWidget *parent);
