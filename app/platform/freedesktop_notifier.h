#pragma once

// Desktop notifications through the freedesktop notification service on the session
// bus (Linux desktops). Kept in a library of its own so that only this file is built
// with Qt D-Bus.

#include <QString>

#include <functional>

// Sends the notification without waiting for the service; `onOpened` runs when the
// user clicks it. False when there is no session bus at all; a bus without a
// notification service answers with an error that is dropped.
bool showFreedesktopNotification(const QString &title, const QString &body, std::function<void()> onOpened);
