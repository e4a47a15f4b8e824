#pragma once

// Transient messages: a floating bar at the bottom of the current page that goes away
// by itself. A second message waits until the one on screen has gone.
//
// The current page is the side panel when the message comes from it or the panel
// holds the focus, else the page under it (beside an open panel, never straddling
// the two). A bottom sheet's buttons are never covered: the bar stands above the
// sheet, or waits until the sheet closes when there is no room above it. Dialogs are
// windows of their own and always stand above the bar.

#include <QString>

#include <chrono>

class QWidget;

// Shows `text` at the bottom of the current page of `context`'s window.
void snack(QWidget *context, const QString &text);

// How long one message stays; tests shorten it.
void setSnackDuration(std::chrono::milliseconds duration);
std::chrono::milliseconds snackDuration();

// The text of the message on screen in the window of `context`, or "" when none.
QString currentSnack(QWidget *context);
// The bar on screen in the window of `context`, or null when no message shows.
QWidget *currentSnackBar(QWidget *context);

// Places the bar of `window` again: a panel or sheet over its pages opened, moved or
// closed. A message that waited for room may show now.
void refreshSnackBar(QWidget *window);
