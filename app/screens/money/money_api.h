#pragma once

// The money and stock area of the server: the price list and its change log; one typed
// operation per endpoint, and the request bodies as small pure functions (their keys
// and order are the server's contract).

#include "core/task.h"
#include "net/json_body.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace MoneyApi {

// ---- Services ---------------------------------------------------------------------

// "services".
Task<QJsonObject> adminServices();
Task<QJsonObject> adminServicePrice(const JsonBody &body);
Task<QJsonObject> adminServiceToggle(const QString &name);
Task<QJsonObject> adminServiceCreate(const JsonBody &body);
// "history" (superadmin only).
Task<QJsonObject> priceHistory();

// {"nomi", "narx" (always with a fraction: 150000 → 150000.0), "sabab" (always, "" when none)}.
JsonBody servicePriceBody(const QString &name, double price, const QString &reason);
// {"nomi", "narx" (with a fraction), "kategoriya": "Boshqa"}: a new service always starts there.
JsonBody serviceCreateBody(const QString &name, double price);

// ---- Expenses ---------------------------------------------------------------------

// The period's entries with "total", "count", "supplier_debt", the recurring
// definitions, "categories" and "suppliers".
Task<QJsonObject> adminExpenses(const QString &period);
Task<QJsonObject> expenseAdd(const JsonBody &body);
Task<QJsonObject> expenseDelete(qint64 id);
Task<QJsonObject> recurringAdd(const JsonBody &body);
// The server flips the state; nothing is sent.
Task<QJsonObject> recurringToggle(qint64 id);
Task<QJsonObject> recurringDelete(qint64 id);
Task<QJsonObject> expenseCategoryAdd(const JsonBody &body);

// {"category_id", "summa" (the typed text, trimmed), "to_lov_turi", "supplier_id" (null
// when none is chosen: the key is always sent), "izoh" (trimmed)}.
JsonBody expenseAddBody(qint64 categoryId, const QString &amount, const QString &kind,
                        std::optional<qint64> supplierId, const QString &note);
// {"category_id", "summa" (text), "nomi", "kun" (the day read as a whole number, 1 when
// it is not one; the server checks the range)}.
JsonBody recurringAddBody(qint64 categoryId, const QString &amount, const QString &name, const QString &day);
// {"nomi", "turi": "operatsion" or "material"}.
JsonBody expenseCategoryBody(const QString &name, const QString &kind);
// The typed day of the month: a whole number, else 1.
qint64 dayOfMonth(const QString &typed);

// ---- Finance ----------------------------------------------------------------------

// The cash desk now and the period's flow, profit and loss, expenses and withdrawals.
Task<QJsonObject> financeSummary(const QString &period);
// The period's totals, its takings per day and by service.
Task<QJsonObject> adminReports(const QString &period);
Task<QJsonObject> financeKassaOp(const JsonBody &body);
// Superadmin only.
Task<QJsonObject> financeWithdraw(const JsonBody &body);

// The choices of a cash-desk operation, each as its value; hidden ones keep theirs.
struct KassaOpChoice {
    QString kind = QStringLiteral("adjust");          // "adjust", "opening" or "transfer"
    QString method = QStringLiteral("naqd");          // "naqd" or "karta"
    QString sign = QStringLiteral("plus");            // "plus" or "minus"
    QString direction = QStringLiteral("naqd_karta"); // "naqd_karta" or "karta_naqd"
};
// {"tur", "summa" (the typed text, trimmed), "usul", "yon", "direction", "izoh"
// (trimmed)}: all six whatever the kind, so the server sees every choice as it stands.
JsonBody kassaOpBody(const KassaOpChoice &choice, const QString &amount, const QString &note);
// {"summa" (the typed text, trimmed), "usul", "izoh" (trimmed)}.
JsonBody withdrawBody(const QString &amount, const QString &method, const QString &note);

// ---- Suppliers --------------------------------------------------------------------

// "suppliers" and "total_debt".
Task<QJsonObject> adminSuppliers();
Task<QJsonObject> supplierPay(qint64 id, const JsonBody &body);
Task<QJsonObject> supplierAdd(const JsonBody &body);

// {"summa" (the typed text, trimmed), "to_lov_turi"}.
JsonBody supplierPayBody(const QString &amount, const QString &kind);
// {"nomi", "telefon", "izoh"}, each trimmed.
JsonBody supplierAddBody(const QString &name, const QString &phone, const QString &note);

} // namespace MoneyApi

// ---- Inventory --------------------------------------------------------------------

namespace MoneyApi {

// "materials", "summary" and "suppliers".
Task<QJsonObject> adminInventory();
// "material" (its stock and value) and "movements".
Task<QJsonObject> materialDetail(qint64 id);
Task<QJsonObject> inventoryPurchase(const JsonBody &body);
Task<QJsonObject> inventoryConsume(const JsonBody &body);
Task<QJsonObject> materialAdd(const JsonBody &body);

// {"material_id", "miqdor" and "birlik_narx" (the typed texts, trimmed), "supplier_id"
// (null when none is chosen: the key is always sent), "is_paid"}.
JsonBody purchaseBody(qint64 materialId, const QString &quantity, const QString &unitPrice,
                      std::optional<qint64> supplierId, bool paid);
// {"material_id", "miqdor" (the typed text, trimmed)}.
JsonBody consumeBody(qint64 materialId, const QString &quantity);
// {"nomi", "birlik", "kategoriya", "min_qoldiq"}, the texts trimmed.
JsonBody materialAddBody(const QString &name, const QString &unit, const QString &category, const QString &minimum);

} // namespace MoneyApi
