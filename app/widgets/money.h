#pragma once

// Money as the lab shows it: so'm, digits grouped by thousands. The one place where an
// amount becomes text, and where a typed amount becomes a number.

#include <QString>

#include <optional>

enum class MoneyForm {
    Grouped, // whole so'm, digits grouped by threes: "1 234 568" (what pages show)
    Plain,   // whole so'm without grouping: "1234568" (CSV cells, a typed field's prefill)
    Exact,   // without grouping, keeping hundredths: "160000.25", "5" (a price to edit)
};

// The amount rounded to a whole number (halves away from zero; Exact: to hundredths)
// in `form`; a minus sign sticks to the first digit: 1234567.5 → "1 234 568",
// -1234 → "-1 234". Not-a-number and infinities count as 0.
QString fmtMoney(double amount, MoneyForm form = MoneyForm::Grouped);

// A dollar price: the amount to the cent, with at least one digit after the point and
// "$" right after it: 12 → "12.0$", 12.5 → "12.5$", 12.25 → "12.25$". Not-a-number and
// infinities count as 0.
QString fmtUsd(double amount);

namespace Money {
// fmtMoney followed by " so'm": "1 234 568 so'm".
QString m(double amount, MoneyForm form = MoneyForm::Grouped);
} // namespace Money

// A typed amount: digits with an optional sign and fraction ("." or ","), spaces
// between digit groups allowed; anything else (empty, letters, infinities) is none.
std::optional<double> parseAmount(const QString &typed);
// A typed amount that is a positive number, or none.
std::optional<double> parsePositiveAmount(const QString &typed);
