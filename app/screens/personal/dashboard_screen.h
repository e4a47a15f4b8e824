#pragma once

// The home page of every role: a greeting with the date, a banner and the weather,
// the saying of the day, the figures of the role and the user's active orders. Every
// figure comes from the server; the page only adds status counts and formats money.

#include "icons.h"
#include "screens/personal/personal_answers.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

// The accent of a figure tile: the theme's teal, or one of the fixed tones.
enum class TileAccent { Default, Green, Amber, Red };
QColor tileAccentColor(TileAccent accent);

struct StatTile {
    QString label;
    QString value;
    Icon icon;
    TileAccent accent = TileAccent::Default;

    bool operator==(const StatTile &) const = default;
};

// The statuses counted as "Jarayonda".
const QStringList &inProgressStatuses();
// The sum of the status counts of `statuses`, each cut to a whole number; a missing
// count is 0.
qint64 statusSum(const QHash<QString, qint64> &statusCounts, const QStringList &statuses);

// The figure tiles of a summary record, by its role: six for "worker", two or three
// for "doctor" (the debt tile only when the record has a debt), five for anything else.
QList<StatTile> statsForRole(const DashboardAnswer &data);

// The weather chip's first line, "{emoji} {temp}°", or "" when the record has no
// weather with a temperature (no chip then).
QString weatherLine(const DashboardAnswer &data);
// "{order_no} — {patient_name}" of an active order.
QString activeOrderTitle(const ActiveOrder &order);

class PageBody;
class PageLoad;
class QVBoxLayout;

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget *parent = nullptr);
    ~DashboardScreen() override;

    // The last summary shown; none before the first answer.
    const std::optional<DashboardAnswer> &data() const { return data_; }
    PageBody *body() const { return body_; }

private:
    void load();
    void redraw();
    QWidget *greetingCard();
    QWidget *weatherChip();
    QWidget *quoteCard();
    QWidget *stat(const StatTile &tile);
    QWidget *orderCard(const ActiveOrder &order);
    void open(int orderId);

    std::optional<DashboardAnswer> data_;
    PageBody *body_;
    std::unique_ptr<PageLoad> load_;
    QWidget *content_;
    QVBoxLayout *column_;
};
