/*
 * Turns elapsed seconds into a phrase by the first limit they stay under; integer division cuts,
 * so 7199 seconds read as "1 soat oldin".
 */
#include "core/time_ago.h"

QString timeAgo(const QDateTime &at, const QDateTime &now)
{
    const qint64 seconds = at.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("hozir");
    if (seconds < 3600)
        return QStringLiteral("%1 daq oldin").arg(seconds / 60);
    if (seconds < 24 * 3600)
        return QStringLiteral("%1 soat oldin").arg(seconds / 3600);
    if (seconds < 7 * 24 * 3600)
        return QStringLiteral("%1 kun oldin").arg(seconds / (24 * 3600));
    return at.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
}
