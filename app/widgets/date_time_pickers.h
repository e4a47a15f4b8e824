#pragma once

// Date and time pickers: a small dialog over a page with "Bekor" and "Tanlash". The
// dialog is modal to its window but does not block: the choice arrives in `onChosen`,
// which runs only on "Tanlash" (or Enter / a double click on a day) and never after
// `context` is gone.

#include <QDate>
#include <QString>
#include <QTime>

#include <functional>

class QWidget;

// A calendar of the days from `first` to `last`, opened on `initial`.
void pickDate(QWidget *context, const QString &title, QDate first, QDate last, QDate initial,
              std::function<void(QDate)> onChosen);

// A clock of hours and minutes, opened on `initial`.
void pickTime(QWidget *context, const QString &title, QTime initial, std::function<void(QTime)> onChosen);

// A time in the platform's short format, without seconds (the picker has none).
QString timeButtonText(const QTime &time);
