#pragma once

// Pieces that the form pages share: a card holding one group of fields, a drop-down
// found by its label, and the red error line above a form's send button.

#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

// A card (surface, outline, radius 16) whose content goes into `column`; with a title,
// the card starts with it as a heading.
QFrame *newFormCard(QWidget *parent, QVBoxLayout **column, const QString &title = QString());

// A drop-down with `label` as its accessible name and as its text while nothing is
// chosen. Long entries are cut with "…" instead of widening the form.
QComboBox *newDropDown(const QString &label, QWidget *parent);

// The error line: danger-coloured, wrapping, hidden while empty (see showError).
QLabel *newErrorLine(QWidget *parent);
void showError(QLabel *line, const QString &error);
// The error line's text, or "" while it is hidden.
QString errorOf(const QLabel *line);
