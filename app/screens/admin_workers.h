#pragma once

// The lab's workers with their telephone, whether their Telegram is linked, and the
// balance the lab owes each (WorkersScreen, read only).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The workers whose "ism" or "telefon" contains the trimmed query, ignoring case; all
// of them, in the server's order, for an empty query.
QJsonArray filterWorkers(const QJsonArray &workers, const QString &query);
// A narrow card's subtitle: the telephone when there is one and "TG ✓" or "TG yo'q",
// joined by " · ".
QString workerSubtitle(const QJsonObject &worker);
