/*
 * Narrows the workers' list to a typed query and words a narrow card's subtitle, both as plain
 * functions of the server's JSON.
 */
#include "admin_workers.h"

#include "json_text.h"

#include <QStringList>

QJsonArray filterWorkers(const QJsonArray &workers, const QString &query)
{
    // Query and fields are both lowered, so " ali " finds "ALIYEV"; only the query is trimmed, the
    // fields keep their spaces.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return workers;
    QJsonArray found;
    for (const QJsonValue &w : workers) {
        const QJsonObject worker = w.toObject();
        if (textOf(worker.value(QStringLiteral("ism"))).toLower().contains(needle)
            || textOf(worker.value(QStringLiteral("telefon"))).toLower().contains(needle))
            found.append(w);
    }
    return found;
}

QString workerSubtitle(const QJsonObject &worker)
{
    QStringList parts;
    const QString phone = textOf(worker.value(QStringLiteral("telefon")));
    if (!phone.isEmpty())
        parts << phone;
    parts << (isTrue(worker.value(QStringLiteral("tg_bor"))) ? QStringLiteral("TG ✓") : QStringLiteral("TG yo'q"));
    return parts.join(QStringLiteral(" · "));
}
