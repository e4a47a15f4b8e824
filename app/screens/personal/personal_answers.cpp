/*
 * Turns JSON rows from the server into the plain structs the personal pages read. Each decoder
 * picks its fields by key from a JsonRow, and those for whole answers pass nested lists to
 * decodeList() with the decoder for one item. decodeFinance() fills the fields of all roles
 * without looking at the role; choosing what to show is left to the page. The code here shows no
 * errors and keeps no state.
 */
#include "screens/personal/personal_answers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A count as the server wrote it, "0" when it is missing.
QString countText(const JsonRow &row, const char *key)
{
    return row.has(key) ? row.text(key) : QStringLiteral("0");
}

} // namespace

ActiveOrder decodeActiveOrder(const JsonRow &row)
{
    // Designated initialisers must stand in the order in which the struct declares its members, so
    // a member moved there has to be moved here.
    return {.id = integerOf(row.value("id")),
            .orderNo = row.text("order_no"),
            .patientName = row.text("patient_name"),
            .status = row.text("status")};
}

DashboardAnswer decodeDashboard(const JsonRow &row)
{
    DashboardAnswer a;
    a.role = row.text("role");
    const JsonRow greeting = row.object("greeting");
    a.greeting.emoji = greeting.text("emoji");
    a.greeting.text = greeting.text("text");
    // Keeps a missing banner apart from one whose texts are empty, a difference the two text
    // fields cannot express.
    a.greeting.hasBanner = greeting.has("banner");
    a.greeting.bannerEmoji = greeting.object("banner").text("emoji");
    a.greeting.bannerText = greeting.object("banner").text("text");
    a.dateUz = row.text("date_uz");
    const JsonRow weather = row.object("weather");
    // The temperature decides: without it the weather stays unset, even if a city or an emoji was
    // sent.
    if (weather.has("temp"))
        a.weather = DashboardWeather{weather.text("emoji"), weather.text("temp"), weather.text("city")};
    a.quote = row.text("quote");
    const QJsonObject counts = row.object("status_counts").json();
    // The keys are taken over as they come, so a status this code does not know is kept with its
    // count.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        a.statusCounts.insert(it.key(), wholeOf(it.value()));
    a.designQueue = countText(row, "design_queue");
    a.printQueue = countText(row, "print_queue");
    a.monthDone = countText(row, "month_done");
    a.todayOps = countText(row, "today_ops");
    a.shopActive = countText(row, "shop_active");
    a.myDesign = row.count("my_design");
    a.myPrint = row.count("my_print");
    a.balance = row.number("balance");
    a.monthEarnings = row.number("month_earnings");
    a.monthIncome = row.number("month_income");
    a.totalDebt = row.number("total_debt");
    // Assigned only when the answer has a debt, so a missing one is not turned into an amount;
    // decodeFinance() reads the same object without this test.
    if (row.has("debt"))
        a.debtTotal = row.object("debt").number("total");
    a.activeOrders = decodeList(row.value("active_orders"), decodeActiveOrder);
    return a;
}

FinanceJob decodeFinanceJob(const JsonRow &row)
{
    return {.jobId = row.text("job_id"),
            .patientName = row.text("patient_name"),
            .jami = row.number("jami"),
            .tolangan = row.number("tolangan"),
            .qarz = row.number("qarz")};
}

FinancePayment decodeFinancePayment(const JsonRow &row)
{
    return {.summa = row.number("summa"),
            .turi = row.text("turi"),
            .doktor = row.text("doktor"),
            .jobId = row.text("job_id"),
            .vaqt = row.text("vaqt")};
}

PayEntry decodePayEntry(const JsonRow &row)
{
    // The sign of summa is kept: the pay history picks its icon and colour by it.
    return {.summa = row.number("summa"), .izoh = row.text("izoh"), .vaqt = row.text("vaqt")};
}

Debtor decodeDebtor(const JsonRow &row)
{
    return {.ism = row.text("ism"), .qarz = row.number("qarz")};
}

FinanceAnswer decodeFinance(const JsonRow &row)
{
    FinanceAnswer a;
    a.role = row.text("role");
    a.debtTotal = row.object("debt").number("total");
    a.debtReady = row.object("debt").number("ready");
    a.orders = decodeList(row.value("orders"), decodeFinanceJob);
    a.payments = decodeList(row.value("payments"), decodeFinancePayment);
    a.balance = row.number("balance");
    a.monthEarnings = row.number("month_earnings");
    a.history = decodeList(row.value("history"), decodePayEntry);
    a.monthIncome = row.number("month_income");
    a.totalDebt = row.number("total_debt");
    a.topDebtors = decodeList(row.value("top_debtors"), decodeDebtor);
    a.recentPayments = decodeList(row.value("recent_payments"), decodeFinancePayment);
    return a;
}

Notification decodeNotification(const JsonRow &row)
{
    Notification n;
    // A missing kind leaves the struct's own default in place instead of overwriting it.
    if (row.has("kind"))
        n.kind = row.text("kind");
    n.action = row.text("action");
    n.unread = row.flag("unread");
    const std::optional<qint64> order = integerOf(row.value("order_id"));
    // The id arrives as 64 bits and is checked before it is narrowed: 4294967297 would typically
    // become 1 and open another order. An id out of range counts as none, so the row is shown but
    // cannot be clicked.
    if (order && *order >= std::numeric_limits<int>::min() && *order <= std::numeric_limits<int>::max())
        n.orderId = int(*order);
    n.orderNo = row.text("order_no");
    n.patientName = row.text("patient_name");
    n.createdAt = row.text("created_at");
    return n;
}

int decodeUnreadCount(const JsonRow &row)
{
    const QJsonValue count = row.value("count");
    // Only a JSON number counts; a missing value or the text "3" gives 0.
    const double n = count.isDouble() ? count.toDouble() : 0.0;
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    // 3.9 becomes 3, -2.5 becomes -2 and 1e12 becomes 2147483647.
    return int(std::clamp(std::trunc(n), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

Session decodeSession(const JsonRow &row)
{
    return {.device = row.text("device"), .lastUsedAt = row.text("last_used_at"), .current = row.flag("current")};
}
