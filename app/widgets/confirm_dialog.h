#pragma once

// Modal dialogs that answer through a Task: opened with open(), never with exec().

#include "core/task.h"

#include <QDialogButtonBox>
#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// A dialog over the window of `context` with a title; its content goes into `column`.
// It deletes itself when closed, and goes with the page of `context`.
QDialog *newDialog(QWidget *context, const QString &title, QVBoxLayout **column);

// Adds a button to a dialog's button row in a variant of the theme ("text", "danger";
// none: filled). The variant is set before the row lays the button out: a button the
// style has already polished would keep the filled look.
QPushButton *addDialogButton(QDialogButtonBox *box, const QString &text, QDialogButtonBox::ButtonRole role,
                             const char *variant = nullptr);

// The usual row under a dialog's content: `cancelText` (rejects) and `okText` (filled,
// accepts), added to `column`.
QDialogButtonBox *addOkCancel(QDialog *dialog, QVBoxLayout *column, const QString &okText,
                              const QString &cancelText = QStringLiteral("Bekor"));
// A question with two buttons: `cancelText` answers false and so does closing the
// dialog any other way; `okText` (filled, or danger-coloured when `danger`) answers true.
Task<bool> askConfirm(QWidget *context, const QString &title, const QString &text, const QString &okText,
                      const QString &cancelText = QStringLiteral("Bekor"), bool danger = false);
