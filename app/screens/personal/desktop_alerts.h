#pragma once

// Desktop alerts: when the shell's unread count rises while its window is not active,
// the newest notification shows as the platform's own notification (freedesktop
// notifications over D-Bus on Linux, the system tray's message elsewhere); clicking
// it raises the window on the notifications page.
//
// At most one alert per answer of the unread count; none for the count found at
// start-up (the first answer only sets the base); none while the setting is off.
// Where the platform has no notification service nothing is shown and nothing fails:
// every call to the service is asynchronous and its errors are dropped.

#include "screens/personal/personal_answers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct DesktopAlert {
    QString title;
    QString body;
};

// The setting "Ish stoli bildirishnomalari", kept in QSettings under "desktop_alerts";
// on until the user turns it off.
bool desktopAlertsEnabled();
void setDesktopAlertsEnabled(bool on);

// Whether an answer of the unread count calls for an alert: the count rose above a
// count already known (`known` is none for the first answer), the window is not
// active and alerts are on.
bool alertWanted(std::optional<int> known, int count, bool windowActive, bool enabled);

// The alert for the newest notification: the title "Yangi bildirishnoma" and, as the
// body, its action followed by " · {order_no}" when it names an order.
DesktopAlert alertFor(const Notification &newest);

// Where alerts go. The platform's service unless tests put their own in place; an
// empty sink brings the platform's back. `onOpened` runs when the user clicks it.
using AlertSink = std::function<void(const DesktopAlert &alert, std::function<void()> onOpened)>;
void setAlertSink(AlertSink sink);

class DesktopAlerts : public QObject {
    Q_OBJECT
public:
    // Alerts for the unread counts of `window` (the shell), which is raised on a click.
    explicit DesktopAlerts(QWidget *window);

    // Every answer of the unread count, in the order they arrive.
    void countArrived(int count);

signals:
    // The user clicked an alert: the window has been raised; open the notifications.
    void opened();

private:
    void show(const Notification &newest);

    QPointer<QWidget> window_;
    std::optional<int> known_;
};
