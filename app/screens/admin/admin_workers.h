#pragma once

// The lab's workers with their telephone, whether their Telegram is linked, and the
// balance the lab owes each (WorkersScreen, read only).

#include "kit/page_load.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

class PageBody;
class ResponsiveList;

// The workers whose "ism" or "telefon" contains the trimmed query, ignoring case; all
// of them, in the server's order, for an empty query.
QJsonArray filterWorkers(const QJsonArray &workers, const QString &query);
// A narrow card's subtitle: the telephone when there is one and "TG ✓" or "TG yo'q",
// joined by " · ".
QString workerSubtitle(const QJsonObject &worker);

// Tables from this width on; cards below it.
constexpr int kWorkersTableFrom = 600;

class WorkersScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkersScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    ResponsiveList *list() const { return list_; }
    const QJsonArray &shown() const { return shown_; }
    // The rows shown, in the table's columns, as CSV.
    QByteArray csv() const;

private:
    Task<void> load();
    void redraw();

    QJsonArray workers_;
    QString query_;
    QJsonArray shown_;
    PageLoad load_;
    PageBody *body_;
    ResponsiveList *list_;
};
