#pragma once

// The orders list: every order the server shows to this session, narrowed on the
// client by status and a free-text search, as a table on wide layouts and as cards on
// narrow ones; an order opens in the order page beside the list.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QFontMetrics;
#include <QWidget>

#include <optional>

#include "kit/page_load.h"
#include "screens/orders/orders_answers.h"

class DeskTable;
class QComboBox;
class QLabel;
class PageBody;
class ResponsiveList;
class QToolButton;
class VirtualList;

// One order of the list (OrderRow, orders_answers.h), read once from the answer, so that
// neither drawing nor filtering goes back to JSON.
// The row of one order summary; anything that is not an object is an empty row.
OrderRow orderRowOf(const QJsonValue &summary);
// The rows of a whole answer, in the server's order; entries that are not objects
// are left out. Texts that repeat from order to order (service, status) are stored once.
QList<OrderRow> orderRowsOf(const QJsonArray &orders);

// The search text as the filter compares it: trimmed, in lower case.
QString orderQuery(const QString &search);
// The status filter ("" for all statuses) and the query (from orderQuery).
bool orderPasses(const OrderRow &row, const QString &query, const QString &status);
// The indices of the rows that pass, in their order.
QList<int> filterOrders(const QList<OrderRow> &rows, const QString &search, const QString &status);
// The same, looking only at `among` (the rows that passed a query this one extends).
QList<int> filterOrders(const QList<OrderRow> &rows, const QList<int> &among, const QString &search,
                        const QString &status);

// "{order_no} — {patient_name}".
QString orderCardTitle(const OrderRow &row);
// The service and "Operatsiya: {operation_dt}", the empty ones left out, joined by "  ·  ".
QString orderCardSubtitle(const OrderRow &row);
// The subtitle as it fits `width` in `metrics`: whole when it fits; else with the
// operation time shortened to day, month and time ("25.12 11:00"); else with the
// service cut with "…" so that the operation time stays in view.
QString orderCardSubtitle(const OrderRow &row, const QFontMetrics &metrics, int width);

class OrdersTab : public QWidget {
    Q_OBJECT
public:
    explicit OrdersTab(QWidget *parent = nullptr);

    // The table from this width on, the cards below it.
    static constexpr int kTableFrom = 760;
    // A longer answer has its rows made off the event loop; the first screenful of
    // it shows at once.
    static constexpr int kFirstRows = 64;

    // Every row once they are all made (see kFirstRows).
    const QList<OrderRow> &orders() const { return rows_; }
    bool rowsComplete() const { return !partial_; }
    // The rows that pass the filters, as indices into orders().
    const QList<int> &filtered() const { return filtered_; }
    bool showsTable() const;
    DeskTable *ordersTable() const;
    VirtualList *cardList() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class EmptyOrders;

    void load();
    bool filtersActive() const;
    void takeRows(const QJsonArray &orders);
    void showRows(QList<OrderRow> rows);
    void releaseAnswer();
    // Row `index` of the list, made from the answer when it is not made yet.
    OrderRow rowAt(int index) const;
    // New rows filter from scratch; otherwise a query that extends the last one looks
    // only at the rows that passed it.
    void applyFilters(bool freshRows = false);
    void fitStatusBox();
    void redraw();
    void addToolbarControls();
    QList<QWidget *> tableRow(int index) const;
    QWidget *card(int index);
    void open(const OrderRow &row);
    void refreshByHand();

    QList<OrderRow> rows_;
    bool loaded_ = false;
    bool partial_ = false;      // rows_ holds only the first rows of pending_
    QJsonArray pending_;        // the answer while its rows are being made
    QList<int> pendingObjects_; // where in it each order stands
    QString search_;
    QString status_;
    QList<int> filtered_;
    QString filteredQuery_; // the query and status that filtered_ answers
    QString filteredStatus_;
    // What the last queries found over these rows and this status, so that erasing
    // back costs nothing.
    QHash<QString, QList<int>> recent_;
    static constexpr int kRecentQueries = 24;
    int rowsVersion_ = 0;  // changes whenever filtered_ does
    int shownVersion_ = -1; // the version the list shows
    bool keepScroll_ = false; // the next redraw replaces the rows of a reload

    PageLoad load_;
    PageBody *body_;
    ResponsiveList *list_;
    QComboBox *statusBox_ = nullptr;
    QToolButton *refreshButton_ = nullptr;
};
