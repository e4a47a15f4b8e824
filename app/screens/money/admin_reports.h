#pragma once

// The period reports (ReportsScreen, "Hisobotlar"): the period's totals, the takings
// of each day as bars, and the takings by service. The server computes every figure;
// the page only scales the bars.

#include "kit/page_load.h"
#include "kit/period_chips.h"
#include "screens/money/money_answers.h"

#include <QString>
#include <QWidget>

class PageBody;

// The bars' scale: the largest day's takings, never less than 1.
double barScale(const QList<DayTakings> &days);
// How much of its bar a day fills: takings / scale, kept between 0 and 1.
double barFill(double takings, double scale);
// A day's label: the text as it is when shorter than 10 characters, else its
// characters 5 to 9 ("2025-03-14" → "03-14").
QString dayLabel(const QString &day);
// A service row's end: "{qty} ta · {total}" (the total in so'm).
QString serviceTrail(const ServiceTakings &service);

// One bar: a rounded track 10 high, filled to `fill` (0 to 1).
class DayBar : public QWidget {
    Q_OBJECT
public:
    explicit DayBar(double fill, QWidget *parent = nullptr);
    double fill() const { return fill_; }
    QSize sizeHint() const override { return {120, 10}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double fill_;
};

class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const QString &period() const { return period_; }
    // The last answer; none while a period's figures are on their way.
    const std::optional<ReportsAnswer> &data() const { return data_; }

private:
    Task<void> load();
    void choosePeriod(const QString &period);
    void redraw();
    QWidget *dailyBox() const;

    QString period_ = QStringLiteral("month");
    std::optional<ReportsAnswer> data_;
    PageLoad load_;
    PageBody *body_;
    PeriodColumn column_;
};
