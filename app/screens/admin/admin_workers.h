#pragma once

// The lab's workers with their telephone, whether their Telegram is linked, and the
// balance the lab owes each (WorkersScreen, read only).

#include "kit/page_load.h"
#include "screens/admin/admin_answers.h"

#include <QList>
#include <QString>
#include <QWidget>

class PageBody;
class ResponsiveList;

// The workers whose name or telephone contains the trimmed query, ignoring case; all
// of them, in the server's order, for an empty query.
QList<WorkerRow> filterWorkers(const QList<WorkerRow> &workers, const QString &query);
// A narrow card's subtitle: the telephone when there is one and "TG ✓" or "TG yo'q",
// joined by " · ".
QString workerSubtitle(const WorkerRow &worker);

// Tables from this width on; cards below it.
constexpr int kWorkersTableFrom = 600;

class WorkersScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkersScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    ResponsiveList *list() const { return list_; }
    const QList<WorkerRow> &shown() const { return shown_; }
    // The rows shown, in the table's columns, as CSV.
    QByteArray csv() const;

private:
    Task<void> load();
    void redraw();

    QList<WorkerRow> workers_;
    QString query_;
    QList<WorkerRow> shown_;
    PageLoad load_;
    PageBody *body_;
    ResponsiveList *list_;
};
