/*
 * Turns one notification's JSON into what the list shows: an icon and colour for its kind, a
 * subtitle with its age, and the order it points to. The subtitle relies on timeAgo, which takes
 * the current time as an argument, so its wording can be checked against a fixed moment. The only
 * shared state is a replaceable clock, read through notificationNow.
 */
#include "screens/notifications_screen.h"

#include "json_text.h"
#include "theme.h"

#include <limits>

namespace {

NotificationClock &clockOverride()
{
    // A static local is created on first use and starts empty, which means the system time.
    static NotificationClock clock;
    return clock;
}

} // namespace

QString timeAgo(const QJsonValue &createdAt, const QDateTime &now)
{
    if (isMissing(createdAt))
        return {};
    const QString text = textOf(createdAt);
    QString iso = text;
    // A time such as "2024-05-01 10:00:00" becomes "2024-05-01T10:00:00" before parsing; text that
    // still fails to parse is shown as it came.
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        iso[blank] = QLatin1Char('T');
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return text;
    const qint64 seconds = at.secsTo(now);
    // A time ahead of now gives negative seconds and also lands here, so clock differences never
    // show a negative age.
    if (seconds < 60)
        return QStringLiteral("hozir");
    // Integer division rounds down: 90 seconds give 1 daq, 5400 give 1 soat, 200000 give 2 kun.
    // From seven full days on, the local date is shown.
    if (seconds < 3600)
        return QStringLiteral("%1 daq oldin").arg(seconds / 60);
    if (seconds < 24 * 3600)
        return QStringLiteral("%1 soat oldin").arg(seconds / 3600);
    if (seconds < 7 * 24 * 3600)
        return QStringLiteral("%1 kun oldin").arg(seconds / (24 * 3600));
    return at.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
}

Icon notificationIcon(const QString &kind)
{
    if (kind == QLatin1String("payment"))
        return Icon::Payments;
    if (kind == QLatin1String("pdf"))
        return Icon::PictureAsPdf;
    if (kind == QLatin1String("design"))
        return Icon::DesignServices;
    if (kind == QLatin1String("print"))
        return Icon::Print;
    if (kind == QLatin1String("created"))
        return Icon::AddCircleOutline;
    if (kind == QLatin1String("done"))
        return Icon::CheckCircle;
    if (kind == QLatin1String("shop"))
        return Icon::Storefront;
    return Icon::Notifications;
}

QColor notificationColor(const QString &kind)
{
    if (kind == QLatin1String("payment") || kind == QLatin1String("done"))
        return fixedTone(Tone::Green);
    if (kind == QLatin1String("pdf"))
        return fixedTone(Tone::Red);
    if (kind == QLatin1String("design"))
        return palette().accent;
    if (kind == QLatin1String("print"))
        return fixedTone(Tone::Amber);
    if (kind == QLatin1String("shop"))
        return fixedTone(Tone::Purple);
    // "created" has its own icon but no colour of its own, so it ends here with the unknown kinds.
    return statusColor(QString()); // the neutral colour, light or dark
}

QString notificationSubtitle(const QJsonObject &notification, const QDateTime &now)
{
    QStringList parts;
    // Empty parts are left out before joining, so no separator stands at an edge or doubled.
    for (const char *key : {"order_no", "patient_name"}) {
        const QString text = textOf(notification.value(QLatin1String(key)));
        if (!text.isEmpty())
            parts.append(text);
    }
    const QString ago = timeAgo(notification.value(QLatin1String("created_at")), now);
    if (!ago.isEmpty())
        parts.append(ago);
    return parts.join(QStringLiteral(" · "));
}

std::optional<int> notificationOrder(const QJsonObject &notification)
{
    const std::optional<qint64> id = integerOf(notification.value(QLatin1String("order_id")));
    // The range is checked before narrowing, as a larger id would otherwise turn into a different
    // order number.
    if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*id);
}

// Passing an empty clock brings back the system time.
void setNotificationClock(NotificationClock clock)
{
    clockOverride() = std::move(clock);
}

QDateTime notificationNow()
{
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
}

