#pragma once

// Where the main window goes on the screens there are now.

#include <QList>
#include <QRect>
#include <QSize>

// The size the program is made for; smaller screens get what they have.
inline constexpr QSize kPreferredWindowSize{1280, 820};

// The first window: the preferred size cut to the screen's available area (what the
// panels and docks leave), centred in it.
QRect firstWindowGeometry(const QRect &available, const QSize &preferred = kPreferredWindowSize);

// A remembered window kept on the screens of today: on the screen it shares most with
// (the first one given when it shares nothing, a monitor that is gone), cut to that
// screen's available area and moved inside it.
QRect keptOnScreen(const QRect &saved, const QList<QRect> &availableAreas);
