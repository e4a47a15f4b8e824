/*
 * Sends the requests of the money and stock pages and builds the JSON bodies they carry. A request
 * function makes one call on the application's transport and hands back its task, whose result is
 * the raw JSON object; nothing here decodes or checks it. The body functions touch no network:
 * they take values from the dialogs, trim typed amounts but leave them as text, and add the keys
 * in a fixed order. A caller therefore builds a body first and passes it to the matching request.
 * No state is kept between calls.
 */
#include "screens/money/money_api.h"

#include "api.h"

namespace {

// Asks Api for the transport on each call instead of keeping a reference, so the requests below
// always go through the one Api currently holds.
Transport &transport()
{
    return Api::I().transport();
}

} // namespace

namespace MoneyApi {

Task<QJsonObject> adminServices()
{
    return transport().get(QStringLiteral("/admin/services"));
}

Task<QJsonObject> adminServicePrice(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/services/price"), body);
}

// Sends the name alone, without the wanted state, so the caller learns the outcome from the answer
// or a new load.
Task<QJsonObject> adminServiceToggle(const QString &name)
{
    return transport().post(QStringLiteral("/admin/services/toggle"), JsonBody{{QStringLiteral("nomi"), name}});
}

// Shares its address with adminServices; the verb alone separates creating from listing.
Task<QJsonObject> adminServiceCreate(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/services"), body);
}

Task<QJsonObject> priceHistory()
{
    return transport().get(QStringLiteral("/admin/price_history"));
}

JsonBody servicePriceBody(const QString &name, double price, const QString &reason)
{
    JsonBody body;
    // The name goes out untrimmed because it identifies the service: a changed blank would name
    // another one. addDecimal, unlike add, keeps the fraction on a whole price.
    body.add(QStringLiteral("nomi"), name).addDecimal(QStringLiteral("narx"), price).add(QStringLiteral("sabab"), reason);
    return body;
}

JsonBody serviceCreateBody(const QString &name, double price)
{
    JsonBody body;
    body.add(QStringLiteral("nomi"), name)
        .addDecimal(QStringLiteral("narx"), price)
        .add(QStringLiteral("kategoriya"), QStringLiteral("Boshqa"));
    return body;
}

Task<QJsonObject> adminExpenses(const QString &period)
{
    // The period joins the query exactly as given, with no percent-encoding, so callers must pass
    // a value that can stand in a URL. The finance and report requests below follow the same rule.
    return transport().get(QStringLiteral("/admin/expenses?period=") + period);
}

Task<QJsonObject> expenseAdd(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/expenses"), body);
}

Task<QJsonObject> expenseDelete(qint64 id)
{
    // The id travels in the path, so the POST carries an empty body.
    return transport().post(QStringLiteral("/admin/expenses/%1/delete").arg(id), JsonBody{});
}

Task<QJsonObject> recurringAdd(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/expenses/recurring"), body);
}

// Since each call flips the state, sending it twice brings the definition back to where it was.
Task<QJsonObject> recurringToggle(qint64 id)
{
    return transport().post(QStringLiteral("/admin/expenses/recurring/%1/toggle").arg(id), JsonBody{});
}

Task<QJsonObject> recurringDelete(qint64 id)
{
    return transport().post(QStringLiteral("/admin/expenses/recurring/%1/delete").arg(id), JsonBody{});
}

Task<QJsonObject> expenseCategoryAdd(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/expenses/categories"), body);
}

JsonBody expenseAddBody(qint64 categoryId, const QString &amount, const QString &kind,
                        std::optional<qint64> supplierId, const QString &note)
{
    JsonBody body;
    body.add(QStringLiteral("category_id"), categoryId)
        .add(QStringLiteral("summa"), amount.trimmed())
        .add(QStringLiteral("to_lov_turi"), kind)
        .add(QStringLiteral("supplier_id"), supplierId ? QJsonValue(*supplierId) : QJsonValue(QJsonValue::Null))
        .add(QStringLiteral("izoh"), note.trimmed());
    return body;
}

// The flag is needed because toLongLong also returns 0 on failure. " 15 " gives 15; "", "abc" and
// "15.5" give 1. Whole numbers outside a month pass unchanged, so "45" gives 45.
qint64 dayOfMonth(const QString &typed)
{
    bool whole = false;
    const qint64 day = typed.trimmed().toLongLong(&whole);
    return whole ? day : 1;
}

JsonBody recurringAddBody(qint64 categoryId, const QString &amount, const QString &name, const QString &day)
{
    JsonBody body;
    // The amount stays text while the day is converted to a number, so the two typed fields reach
    // the server as different JSON types.
    body.add(QStringLiteral("category_id"), categoryId)
        .add(QStringLiteral("summa"), amount.trimmed())
        .add(QStringLiteral("nomi"), name.trimmed())
        .add(QStringLiteral("kun"), dayOfMonth(day));
    return body;
}

JsonBody expenseCategoryBody(const QString &name, const QString &kind)
{
    JsonBody body;
    body.add(QStringLiteral("nomi"), name.trimmed()).add(QStringLiteral("turi"), kind);
    return body;
}

// ---- Finance ----------------------------------------------------------------------

Task<QJsonObject> financeSummary(const QString &period)
{
    return transport().get(QStringLiteral("/admin/finance/summary?period=") + period);
}

Task<QJsonObject> adminReports(const QString &period)
{
    return transport().get(QStringLiteral("/admin/reports?period=") + period);
}

Task<QJsonObject> financeKassaOp(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/finance/kassa_op"), body);
}

Task<QJsonObject> financeWithdraw(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/finance/withdraw"), body);
}

JsonBody kassaOpBody(const KassaOpChoice &choice, const QString &amount, const QString &note)
{
    JsonBody body;
    // The default choice with amount " 50000 " and no note sends adjust, "50000", naqd, plus,
    // naqd_karta and "". Only the two typed texts are trimmed; the choices are fixed values and
    // must match the server's words exactly.
    body.add(QStringLiteral("tur"), choice.kind)
        .add(QStringLiteral("summa"), amount.trimmed())
        .add(QStringLiteral("usul"), choice.method)
        .add(QStringLiteral("yon"), choice.sign)
        .add(QStringLiteral("direction"), choice.direction)
        .add(QStringLiteral("izoh"), note.trimmed());
    return body;
}

JsonBody withdrawBody(const QString &amount, const QString &method, const QString &note)
{
    JsonBody body;
    body.add(QStringLiteral("summa"), amount.trimmed()).add(QStringLiteral("usul"), method).add(QStringLiteral("izoh"), note.trimmed());
    return body;
}

// ---- Suppliers --------------------------------------------------------------------

Task<QJsonObject> adminSuppliers()
{
    return transport().get(QStringLiteral("/admin/suppliers"));
}

// The supplier is named by the path alone; supplierPayBody has no id, so a body cannot contradict
// the address.
Task<QJsonObject> supplierPay(qint64 id, const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/suppliers/%1/pay").arg(id), body);
}

Task<QJsonObject> supplierAdd(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/suppliers"), body);
}

JsonBody supplierPayBody(const QString &amount, const QString &kind)
{
    JsonBody body;
    body.add(QStringLiteral("summa"), amount.trimmed()).add(QStringLiteral("to_lov_turi"), kind);
    return body;
}

JsonBody supplierAddBody(const QString &name, const QString &phone, const QString &note)
{
    JsonBody body;
    body.add(QStringLiteral("nomi"), name.trimmed())
        .add(QStringLiteral("telefon"), phone.trimmed())
        .add(QStringLiteral("izoh"), note.trimmed());
    return body;
}

} // namespace MoneyApi

// ---- Inventory --------------------------------------------------------------------

namespace MoneyApi {

Task<QJsonObject> adminInventory()
{
    return transport().get(QStringLiteral("/admin/inventory"));
}

Task<QJsonObject> materialDetail(qint64 id)
{
    return transport().get(QStringLiteral("/admin/inventory/materials/%1").arg(id));
}

Task<QJsonObject> inventoryPurchase(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/inventory/purchase"), body);
}

Task<QJsonObject> inventoryConsume(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/inventory/consume"), body);
}

Task<QJsonObject> materialAdd(const JsonBody &body)
{
    return transport().post(QStringLiteral("/admin/inventory/materials"), body);
}

JsonBody purchaseBody(qint64 materialId, const QString &quantity, const QString &unitPrice,
                      std::optional<qint64> supplierId, bool paid)
{
    JsonBody body;
    // Quantity and unit price are sent separately and no total is computed here. With " 2.5 " and
    // "1000" the body holds "2.5" and "1000", both as text, while the paid flag is a JSON boolean.
    body.add(QStringLiteral("material_id"), materialId)
        .add(QStringLiteral("miqdor"), quantity.trimmed())
        .add(QStringLiteral("birlik_narx"), unitPrice.trimmed())
        .add(QStringLiteral("supplier_id"), supplierId ? QJsonValue(*supplierId) : QJsonValue(QJsonValue::Null))
        .add(QStringLiteral("is_paid"), paid);
    return body;
}

JsonBody consumeBody(qint64 materialId, const QString &quantity)
{
    JsonBody body;
    body.add(QStringLiteral("material_id"), materialId).add(QStringLiteral("miqdor"), quantity.trimmed());
    return body;
}

JsonBody materialAddBody(const QString &name, const QString &unit, const QString &category, const QString &minimum)
{
    JsonBody body;
    // The unit is sent exactly as passed, unlike the three trimmed texts around it, so the caller
    // must supply it in its final form.
    body.add(QStringLiteral("nomi"), name.trimmed())
        .add(QStringLiteral("birlik"), unit)
        .add(QStringLiteral("kategoriya"), category.trimmed())
        .add(QStringLiteral("min_qoldiq"), minimum.trimmed());
    return body;
}

} // namespace MoneyApi
