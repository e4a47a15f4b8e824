#pragma once

// Transient messages: a floating bar at the bottom of the window that goes away by
// itself. A second message waits until the one on screen has gone.

#include <QString>

#include <chrono>

class QWidget;

// Shows `text` in the window of `context`.
void snack(QWidget *context, const QString &text);

// How long one message stays; tests shorten it.
void setSnackDuration(std::chrono::milliseconds duration);
std::chrono::milliseconds snackDuration();

// The text of the message on screen in the window of `context`, or "" when none.
QString currentSnack(QWidget *context);
