/*
 * Turns the server's JSON answers into the plain structs that the money pages show. A row decoder
 * reads one object, and an answer decoder reads the totals and passes each array with its row
 * decoder to decodeList(). No state is kept between calls. The accessor chosen for a key settles
 * the field's type, and the keys are the server's own names, so they change only together with the
 * server. Designated initialisers must follow the order in which the struct declares its fields.
 */
#include "screens/money/money_answers.h"

PriceListRow decodePriceListRow(const JsonRow &row)
{
    return {.name = row.text("nomi"), .category = row.text("kategoriya"), .price = row.number("narx"),
            .active = row.flag("aktiv")};
}

QList<PriceListRow> decodeServices(const JsonRow &answer)
{
    return decodeList(answer.value("services"), decodePriceListRow);
}

PriceChange decodePriceChange(const JsonRow &row)
{
    // Both prices stay text here, unlike the number in PriceListRow: a log entry is only
    // displayed. The time is text too, and wholeSeconds() shortens it for display.
    return {.service = row.text("xizmat_nomi"), .oldPrice = row.text("eski_narx"), .newPrice = row.text("yangi_narx"),
            .reason = row.text("sabab"), .admin = row.text("admin"), .time = row.text("vaqt")};
}

QList<PriceChange> decodePriceHistory(const JsonRow &answer)
{
    return decodeList(answer.value("history"), decodePriceChange);
}

NamedId decodeNamedId(const JsonRow &row)
{
    // Shared by the expense categories and by the supplier lists of the expenses and the
    // inventory, which all use these two keys.
    return {.id = row.integer("id"), .name = row.text("nomi")};
}

ExpenseEntry decodeExpenseEntry(const JsonRow &row)
{
    // Category and supplier arrive as names, not ids, so an entry can be shown without looking
    // anything up in the lists sent beside it.
    return {.id = row.integer("id"), .category = row.text("category_nomi"), .amount = row.number("summa"),
            .date = row.text("sana"), .supplier = row.text("supplier_nomi"), .note = row.text("izoh")};
}

RecurringExpense decodeRecurringExpense(const JsonRow &row)
{
    return {.id = row.integer("id"), .name = row.text("nomi"), .amount = row.number("summa"),
            .day = row.count("kun"), .active = row.flag("aktiv")};
}

ExpensesAnswer decodeExpensesAnswer(const JsonRow &answer)
{
    // The total and the count are the server's own, not computed from the entries, so the two are
    // not checked against each other here.
    return {.entries = decodeList(answer.value("expenses"), decodeExpenseEntry),
            .recurring = decodeList(answer.value("recurring"), decodeRecurringExpense),
            .total = answer.number("total"),
            .count = answer.count("count"),
            .supplierDebt = answer.number("supplier_debt"),
            .categories = decodeList(answer.value("categories"), decodeNamedId),
            .suppliers = decodeList(answer.value("suppliers"), decodeNamedId)};
}

TakenPayment decodeTakenPayment(const JsonRow &row)
{
    return {.doctor = row.text("doktor"), .amount = row.number("summa"), .kind = row.text("turi"), .date = row.text("sana")};
}

OwnerWithdrawal decodeOwnerWithdrawal(const JsonRow &row)
{
    // The method comes from "usul", whereas a taken payment has its kind under "turi"; the two
    // rows are not interchangeable.
    return {.amount = row.number("summa"), .method = row.text("usul"), .note = row.text("izoh"), .date = row.text("sana")};
}

FinanceSummary decodeFinanceSummary(const JsonRow &answer)
{
    // The groups are read separately because keys repeat among them: "net" is the flow's balance
    // in one and the profit in another, and "jami" is in both the cash desk and the expenses.
    // Reading from the wrong group would give a plausible but false figure.
    const JsonRow kassa = answer.object("kassa");
    const JsonRow flow = answer.object("cashflow");
    const JsonRow pnl = answer.object("pnl");
    return {.cashInHand = kassa.number("naqd"),
            .cashOnCard = kassa.number("karta"),
            .cashTotal = kassa.number("jami"),
            .moneyIn = flow.number("kirim"),
            .moneyOut = flow.number("chiqim"),
            .flowNet = flow.number("net"),
            .revenue = pnl.number("revenue"),
            .material = pnl.number("material"),
            .labor = pnl.number("labor"),
            .profit = pnl.number("net"),
            .expenses = answer.object("expense").number("jami"),
            .ownerDraw = answer.number("owner_draw"),
            .payments = decodeList(answer.value("payments"), decodeTakenPayment),
            .withdrawals = decodeList(answer.value("withdrawals"), decodeOwnerWithdrawal)};
}

DayTakings decodeDayTakings(const JsonRow &row)
{
    // The day stays text; the PDF report passes it to dayLabel() for the bar's label.
    return {.day = row.text("d"), .takings = row.number("rev")};
}

ServiceTakings decodeServiceTakings(const JsonRow &row)
{
    return {.service = row.text("service_name"), .count = row.count("qty"), .total = row.number("total")};
}

ReportsAnswer decodeReportsAnswer(const JsonRow &answer)
{
    // The totals lie inside "summary", but the two lists are beside it at the top level. The
    // revenue here is a different field from the one in FinanceSummary, and the PDF prints both,
    // so one must not stand in for the other.
    const JsonRow summary = answer.object("summary");
    return {.jobs = summary.count("total_jobs"),
            .revenue = summary.number("total_revenue"),
            .paid = summary.number("total_paid"),
            .debt = summary.number("total_debt"),
            .daily = decodeList(answer.value("daily"), decodeDayTakings),
            .services = decodeList(answer.value("services"), decodeServiceTakings)};
}

SupplierRow decodeSupplierRow(const JsonRow &row)
{
    // The sign is kept as sent: owesSupplier() takes a balance above 0 as the lab's debt.
    return {.id = row.integer("id"), .name = row.text("nomi"), .phone = row.text("telefon"), .note = row.text("izoh"),
            .balance = row.number("balans")};
}

SuppliersAnswer decodeSuppliersAnswer(const JsonRow &answer)
{
    // The total debt is the server's figure and not the sum of the balances; SuppliersScreen
    // prints it as it comes.
    return {.suppliers = decodeList(answer.value("suppliers"), decodeSupplierRow), .totalDebt = answer.number("total_debt")};
}

// ---- Inventory ----------------------------------------------------------------------

MaterialRow decodeMaterialRow(const JsonRow &row)
{
    // Stock and minimum stay text, so comparing them would need a conversion first. The number of
    // low materials comes ready in the inventory's summary.
    return {.id = row.integer("id"), .name = row.text("nomi"), .category = row.text("kategoriya"),
            .stock = row.text("qoldiq"), .unit = row.text("birlik"), .minimum = row.text("min_qoldiq")};
}

InventoryAnswer decodeInventoryAnswer(const JsonRow &answer)
{
    const JsonRow summary = answer.object("summary");
    return {.materials = decodeList(answer.value("materials"), decodeMaterialRow),
            .materialCount = summary.count("material_cnt"),
            .value = summary.number("jami_qiymat"),
            .lowCount = summary.count("low_stock_cnt"),
            .suppliers = decodeList(answer.value("suppliers"), decodeNamedId)};
}

StockMovement decodeStockMovement(const JsonRow &row)
{
    // The quantity is text like the stock, but the price is a number.
    return {.kind = row.text("turi"), .quantity = row.text("miqdor"), .price = row.number("narx"), .date = row.text("sana"),
            .note = row.text("izoh")};
}

MaterialDetail decodeMaterialDetail(const JsonRow &answer)
{
    // Stock, unit and value are nested under "material", while the movements lie beside it. No id
    // or name is read, so the caller has to know which material it asked for.
    const JsonRow material = answer.object("material");
    return {.stock = material.text("qoldiq"), .unit = material.text("birlik"), .value = material.number("qiymat"),
            .movements = decodeList(answer.value("movements"), decodeStockMovement)};
}
