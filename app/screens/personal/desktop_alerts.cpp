/*
 * Turns a rise in the notification count into a desktop message. countArrived() compares each
 * count with the one before, fetches the list when an alert is wanted, and gives its first entry
 * to show(). That goes to the sink set by setAlertSink(), or else to the platform. A click on the
 * message brings the window forward and emits opened().
 */
#include "screens/personal/desktop_alerts.h"

#include "screens/personal/personal_api.h"
#include "platform/freedesktop_notifier.h"

#include <QApplication>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

const QString kSetting = QStringLiteral("desktop_alerts");

AlertSink &sinkOverride()
{
    static AlertSink sink;
    return sink;
}

// The system tray's message, where the platform has a tray that shows messages.
void trayMessage(const DesktopAlert &alert, std::function<void()> onOpened)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    static QSystemTrayIcon *tray = nullptr;
    static std::function<void()> open;
    // One tray icon serves all messages and is connected once, as a connection per message would
    // run the callback several times. `open` is replaced each time, so a click runs the newest
    // callback.
    if (!tray) {
        tray = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, qApp, [] {
            if (open)
                open();
        });
    }
    open = std::move(onOpened);
    tray->show();
    tray->showMessage(alert.title, alert.body, QSystemTrayIcon::Information);
}

void platformAlert(const DesktopAlert &alert, std::function<void()> onOpened)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Not moved here, because the tray fallback below still needs the callback.
    if (showFreedesktopNotification(alert.title, alert.body, onOpened))
        return;
#endif
    trayMessage(alert, std::move(onOpened));
}

} // namespace

bool desktopAlertsEnabled()
{
    return QSettings().value(kSetting, true).toBool();
}

void setDesktopAlertsEnabled(bool on)
{
    QSettings().setValue(kSetting, on);
}

bool alertWanted(std::optional<int> known, int count, bool windowActive, bool enabled)
{
    // The first count only sets the base and raises no alert. After 3, a count of 5 does; an equal
    // or lower one does not.
    return known && count > *known && !windowActive && enabled;
}

DesktopAlert alertFor(const Notification &newest)
{
    QString body = newest.action;
    const QString &orderNo = newest.orderNo;
    if (!orderNo.isEmpty())
        body += body.isEmpty() ? orderNo : QStringLiteral(" · ") + orderNo;
    return {QStringLiteral("Yangi bildirishnoma"), body};
}

void setAlertSink(AlertSink sink)
{
    sinkOverride() = std::move(sink);
}

DesktopAlerts::DesktopAlerts(QWidget *window) : QObject(window), window_(window) {}

void DesktopAlerts::countArrived(int count)
{
    const std::optional<int> known = known_;
    // Stored before the checks, so a rise seen while the window is active is not announced later.
    known_ = count;
    if (!window_ || !alertWanted(known, count, window_->window()->isActiveWindow(), desktopAlertsEnabled()))
        return;
    PersonalApi::notifications().then(this, [this](const QList<Notification> &list) {
        if (!list.isEmpty())
            show(list.first());
    }, [](const Failure &) {});
}

void DesktopAlerts::show(const Notification &newest)
{
    const DesktopAlert alert = alertFor(newest);
    // The click may come after this object is gone, so the handler holds a guarded pointer and
    // tests it first.
    QPointer<DesktopAlerts> self(this);
    auto onOpened = [self] {
        if (!self || !self->window_)
            return;
        QWidget *top = self->window_->window();
        if (top->isMinimized())
            top->showNormal();
        top->raise();
        top->activateWindow();
        emit self->opened();
    };
    if (sinkOverride())
        sinkOverride()(alert, onOpened);
    else
        platformAlert(alert, onOpened);
}

