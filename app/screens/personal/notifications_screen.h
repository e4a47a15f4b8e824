#pragma once

// The signed-in user's latest notifications: marked read on the server as soon as
// they are shown; a notification about an order opens that order.

#include "icons.h"
#include "screens/personal/personal_answers.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// How long ago a server time was, as the list shows it: "" when missing (empty); "hozir"
// under a minute (and for any time ahead of `now`), "{n} daq oldin", "{n} soat
// oldin", "{n} kun oldin" below 7 days (whole units, cut), then the date as
// dd.MM.yyyy. A text that is not an ISO 8601 date-time (a blank may stand for the
// "T"; no zone means local time) is returned as it is.
QString timeAgo(const QString &createdAt, const QDateTime &now);

// The icon and colour of a notification's kind.
Icon notificationIcon(const QString &kind);
QColor notificationColor(const QString &kind);

// The small line under a notification's title: the non-empty ones of the order number
// and the patient's name, then timeAgo of its time, joined by " · ".
QString notificationSubtitle(const Notification &notification, const QDateTime &now);

// The clock the page reads; tests put their own in place (an empty one restores the
// system clock).
using NotificationClock = std::function<QDateTime()>;
void setNotificationClock(NotificationClock clock);
QDateTime notificationNow();

class PageBody;
class PageLoad;
class VirtualList;

class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(QWidget *parent = nullptr);
    ~NotificationsScreen() override;

    // The last list shown; none before the first answer.
    const std::optional<QList<Notification>> &notifications() const { return notifications_; }
    PageBody *body() const { return body_; }
    VirtualList *list() const { return list_; }

private:
    void load();
    void markRead();
    QWidget *row(int index);
    void open(int index);

    std::optional<QList<Notification>> notifications_;
    PageBody *body_;
    std::unique_ptr<PageLoad> load_;
    VirtualList *list_;
};
