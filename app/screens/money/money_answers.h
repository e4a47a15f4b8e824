#pragma once

// What the money and stock pages show, decoded once from the server's answers with the
// missing-value rules applied (missing or null: empty text, 0, false, empty list). The
// pages read fields only.

#include "core/json_text.h"

#include <QList>
#include <QString>

// One service of the price list.
struct PriceListRow {
    QString name;     // identifies the service in every change
    QString category;
    double price = 0;
    bool active = false; // only the JSON true
};
PriceListRow decodePriceListRow(const JsonRow &row);
// The answer's "services".
QList<PriceListRow> decodeServices(const JsonRow &answer);

// One change of a price, every value as its text form.
struct PriceChange {
    QString service;
    QString oldPrice;
    QString newPrice;
    QString reason;
    QString admin;
    QString time;
};
PriceChange decodePriceChange(const JsonRow &row);
// The answer's "history".
QList<PriceChange> decodePriceHistory(const JsonRow &answer);

// Something the dialogs offer by name and send by id (an expense category, a supplier).
struct NamedId {
    qint64 id = 0;
    QString name;
};
NamedId decodeNamedId(const JsonRow &row);

// One expense of the period.
struct ExpenseEntry {
    qint64 id = 0;
    QString category;
    double amount = 0;
    QString date; // as sent; the page shows the part before "T"
    QString supplier;
    QString note;
};
ExpenseEntry decodeExpenseEntry(const JsonRow &row);

// A monthly recurring expense.
struct RecurringExpense {
    qint64 id = 0;
    QString name;
    double amount = 0;
    qint64 day = 0; // of the month
    bool active = false;
};
RecurringExpense decodeRecurringExpense(const JsonRow &row);

// The expenses page's answer.
struct ExpensesAnswer {
    QList<ExpenseEntry> entries;
    QList<RecurringExpense> recurring;
    double total = 0;
    qint64 count = 0;
    double supplierDebt = 0;
    QList<NamedId> categories;
    QList<NamedId> suppliers;
};
ExpensesAnswer decodeExpensesAnswer(const JsonRow &answer);

// ---- Finance ----------------------------------------------------------------------

// A payment taken from a doctor, as the finance panel lists it.
struct TakenPayment {
    QString doctor;
    double amount = 0;
    QString kind; // "naqd" or "karta", as sent
    QString date;
};
TakenPayment decodeTakenPayment(const JsonRow &row);

// What the owner took out of the cash desk.
struct OwnerWithdrawal {
    double amount = 0;
    QString method;
    QString note;
    QString date;
};
OwnerWithdrawal decodeOwnerWithdrawal(const JsonRow &row);

// The finance panel's answer: the cash desk now, and the chosen period's flow,
// profit and loss, expenses and withdrawals.
struct FinanceSummary {
    double cashInHand = 0; // kassa "naqd"
    double cashOnCard = 0; // kassa "karta"
    double cashTotal = 0;  // kassa "jami"
    double moneyIn = 0;
    double moneyOut = 0;
    double flowNet = 0;
    double revenue = 0;
    double material = 0;
    double labor = 0;
    double profit = 0;
    double expenses = 0;
    double ownerDraw = 0;
    QList<TakenPayment> payments;
    QList<OwnerWithdrawal> withdrawals;
};
FinanceSummary decodeFinanceSummary(const JsonRow &answer);

// The takings of one day, in the server's order.
struct DayTakings {
    QString day;
    double takings = 0;
};
DayTakings decodeDayTakings(const JsonRow &row);

// The takings of one service in the period.
struct ServiceTakings {
    QString service;
    qint64 count = 0;
    double total = 0;
};
ServiceTakings decodeServiceTakings(const JsonRow &row);

// The reports page's answer.
struct ReportsAnswer {
    qint64 jobs = 0;
    double revenue = 0;
    double paid = 0;
    double debt = 0;
    QList<DayTakings> daily;
    QList<ServiceTakings> services;
};
ReportsAnswer decodeReportsAnswer(const JsonRow &answer);

// One supplier and what the lab owes it (0 or less: nothing).
struct SupplierRow {
    qint64 id = 0;
    QString name;
    QString phone;
    QString note;
    double balance = 0;
};
SupplierRow decodeSupplierRow(const JsonRow &row);

struct SuppliersAnswer {
    QList<SupplierRow> suppliers;
    double totalDebt = 0;
};
SuppliersAnswer decodeSuppliersAnswer(const JsonRow &answer);

// ---- Inventory ----------------------------------------------------------------------

// One material of the warehouse. The stock and the minimum keep their text forms: the
// server may send either as a number or as a numeric text, and the low-stock rule reads
// both from their text.
struct MaterialRow {
    qint64 id = 0;
    QString name;
    QString category;
    QString stock;   // "qoldiq"
    QString unit;
    QString minimum; // "min_qoldiq"
};
MaterialRow decodeMaterialRow(const JsonRow &row);

// The warehouse page's answer: the materials, the server's summary figures, and the
// suppliers a purchase may name.
struct InventoryAnswer {
    QList<MaterialRow> materials;
    qint64 materialCount = 0;
    double value = 0;     // of the whole stock, in so'm
    qint64 lowCount = 0;  // as the server counts them
    QList<NamedId> suppliers;
};
InventoryAnswer decodeInventoryAnswer(const JsonRow &answer);

// One movement of a material's stock.
struct StockMovement {
    QString kind;     // "kirim" is stock in; anything else is stock out
    QString quantity; // as sent
    double price = 0;
    QString date;     // as sent; shown in whole seconds
    QString note;
};
StockMovement decodeStockMovement(const JsonRow &row);

// One material's page: its stock, what the stock is worth, and its movements in the
// server's order.
struct MaterialDetail {
    QString stock;
    QString unit;
    double value = 0;
    QList<StockMovement> movements;
};
MaterialDetail decodeMaterialDetail(const JsonRow &answer);
