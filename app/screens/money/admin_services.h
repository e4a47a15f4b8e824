#pragma once

// The price list (ServicesAdminScreen): every service with its category, price and
// whether it is offered; a tap changes the price (with an optional reason the log
// keeps), the switch turns a service on or off, the add button adds one. And the log
// of price changes (PriceHistoryScreen), read once per opening.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/money/money_answers.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class PageBody;
class QPushButton;
class ResponsiveList;
class VirtualList;

// The services whose name or category contains the trimmed query, ignoring case; all
// of them, in the server's order, for an empty query.
QList<PriceListRow> filterServices(const QList<PriceListRow> &services, const QString &query);
// A typed new price: a number of 0 or more, else none (nothing is sent).
std::optional<double> editedPrice(const QString &typed);
// The price of a new service: empty is 0, else a number of 0 or more; anything else
// is none, so that a mistyped price never becomes a free service.
std::optional<double> newServicePrice(const QString &typed);
// A time without its fractions of a second: the text before its first ".".
QString wholeSeconds(const QString &time);
// A log row's subtitle: "{old} → {new}", the reason when there is one, the admin
// (always, even when empty) and the time in whole seconds, joined by " · ".
QString priceChangeSubtitle(const PriceChange &change);

// Tables from this width on; cards below it.
constexpr int kServicesTableFrom = 600;

class ServicesAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit ServicesAdminScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    ResponsiveList *list() const { return list_; }
    const QList<PriceListRow> &shown() const { return shown_; }
    bool busy() const { return action_.busy(); }

private:
    Task<void> load();
    void redraw();
    QList<QWidget *> cellsOf(const PriceListRow &service);
    QWidget *cardOf(const PriceListRow &service);
    QWidget *switchOf(const PriceListRow &service, QWidget *parent);
    void editPrice(const PriceListRow &service);
    void toggle(const PriceListRow &service);
    void addService();

    QList<PriceListRow> services_;
    QList<PriceListRow> shown_;
    QString query_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    ResponsiveList *list_;
    QPushButton *add_;
};

class PriceHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit PriceHistoryScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const QList<PriceChange> &entries() const { return entries_; }
    VirtualList *rows() const { return rows_; }

private:
    void load();

    QList<PriceChange> entries_;
    PageLoad load_;
    PageBody *body_;
    VirtualList *rows_;
};
