// What pages show of answers: the decoded answers through their row, tile and label
// builders, and the single-value rules (money, dates, relative times, stock, prices)
// on every text and number of the input.

#include "fuzz_areas.h"
#include "fuzz_input.h"

#include "screens/money/admin_expenses.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_reports.h"
#include "screens/money/admin_services.h"
#include "screens/orders/proposals.h"
#include "screens/personal/notifications_screen.h"
#include "screens/shell/shell_nav.h"
#include "widgets/money.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const FuzzInput input = readFuzzInput(data, size);
    decodeAreas(input, true);

    for (const double number : input.numbers) {
        for (const MoneyForm form : {MoneyForm::Grouped, MoneyForm::Plain, MoneyForm::Exact})
            sink(fmtMoney(number, form));
        sink(fmtUsd(number));
        sink(Money::m(number));
        sink(unreadBadgeText(std::isfinite(number) && std::abs(number) < 2e9 ? int(number) : -1));
    }
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 30), Qt::UTC);
    for (qsizetype i = 0; i < qMin<qsizetype>(input.texts.size(), 16); ++i) {
        const QString text = input.text(i);
        sink(parseAmount(text).value_or(0));
        sink(parsePositiveAmount(text).value_or(0));
        sink(timeAgo(text, now));
        sink(datePart(text));
        sink(dayLabel(text));
        sink(wholeSeconds(text));
        sink(stockFigure(text));
        sink(double(isLowStock(text, input.text(i + 1))));
        sink(stockText(text, input.text(i + 1)));
        sink(editedPrice(text).value_or(0));
        sink(newServicePrice(text).value_or(0));
        sink(double(countFrom(text)));
    }
    return 0;
}
