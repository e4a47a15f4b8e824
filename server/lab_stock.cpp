// Expenses (with recurring definitions and categories), suppliers and their debts, and
// the warehouse. A purchase of material is also an expense: paid at once it leaves the
// cash desk, otherwise it goes to the supplier's debt.

#include "lab.h"

namespace lab {

namespace {

// Quantities are read to a thousandth of a unit.
constexpr int kQuantityPlaces = 3;
// Must stay ten to the power of kQuantityPlaces: quantities are read with one and converted with
// the other.
constexpr qint64 kPerUnit = 1000;
// The largest sum one purchase may reach; tested in 128 bits before the value is narrowed to Som.
constexpr Som kMaxSom = 10'000'000'000'000; // 10^13 so'm

// The units addMaterial accepts, which its error message also lists.
const QStringList kUnits{QStringLiteral("dona"), QStringLiteral("gr"), QStringLiteral("ml"), QStringLiteral("metr")};

// Fetches a row or refuses with "<what> topilmadi". Handlers also call it for the check alone and
// drop the row.
QVariantMap existing(Lab &lab, const QString &table, qint64 id, const QString &what)
{
    return rowById(lab.db, table, id, QStringLiteral("%1 topilmadi").arg(what));
}

// Reads how the money is paid: naqd or karta. A client cannot send "qarz" here; addExpense writes
// that itself for an unpaid purchase.
QString method(const Body &b, const QString &key)
{
    const QString v = b.text(key);
    if (v != QLatin1String("naqd") && v != QLatin1String("karta"))
        badRequest(QStringLiteral("\"%1\" naqd yoki karta bo'lishi kerak").arg(key));
    return v;
}

// An optional supplier id: null (or absent) for none, else an existing supplier.
QVariant optionalSupplier(Lab &lab, const Body &b)
{
    const std::optional<qint64> id = b.optInteger(QStringLiteral("supplier_id"));
    if (!id)
        return QVariant();
    existing(lab, QStringLiteral("suppliers"), *id, QStringLiteral("Yetkazib beruvchi"));
    return *id;
}

// The table name goes into the SQL text and cannot be bound, so callers must pass a fixed name,
// not input.
QJsonArray idNames(Lab &lab, const QString &table)
{
    return rowsJson(lab.db.all(QStringLiteral("SELECT id, nomi FROM %1 ORDER BY nomi").arg(table)), {{"id", As::Int}, {"nomi"}});
}

// Sends a whole quantity as an integer and the rest as a fraction: 5.0 becomes 5, while 2.5 stays
// 2.5.
QJsonValue quantity(double v)
{
    return v == std::floor(v) ? QJsonValue(qint64(v)) : QJsonValue(v);
}

// A stored stock in thousandths of a unit. Stock moves by whole thousandths only, so
// the nearest count is exact; sums of thousandths in floating point would drift (0.3
// bought, 0.1 and 0.2 used would leave a little less than 0.2 for the last one).
qint64 heldMilli(const QVariantMap &material)
{
    // Rounding rather than truncating absorbs the binary error of the stored value:
    // 0.29999999999999993 gives 300, not 299.
    return std::llround(material.value(QStringLiteral("qoldiq")).toDouble() * kPerUnit);
}

// The way back from heldMilli: 1250 thousandths are 1.25 units. Sums and comparisons are done on
// the integers, and this is applied to the result.
double units(qint64 milli)
{
    return double(milli) / kPerUnit;
}

// ---- Expenses ----------------------------------------------------------------

Reply listExpenses(Ctx &c)
{
    const Period p = c.lab.period(c.query(QStringLiteral("period")));
    // The period includes its start and excludes its end, so an entry on the boundary belongs to
    // one period. The LEFT JOIN keeps expenses that have no supplier.
    const auto rows = c.lab.db.all(
        QStringLiteral("SELECT e.*, k.nomi AS category_nomi, s.nomi AS supplier_nomi FROM expenses e"
                       " JOIN expense_categories k ON k.id = e.category_id LEFT JOIN suppliers s ON s.id = e.supplier_id"
                       " WHERE e.sana >= ? AND e.sana < ? ORDER BY e.sana DESC, e.id DESC"),
        {p.from, p.to});
    Som total = 0;
    // Purchases on credit count here too, so this is what was spent in the period, not what left
    // the cash desk.
    for (const QVariantMap &e : rows)
        total += e.value(QStringLiteral("summa")).toLongLong();
    const QJsonArray expenses = rowsJson(rows, {{"id", As::Int}, {"category_nomi"}, {"summa", As::Money}, {"sana", As::Iso},
                                                {"supplier_nomi"}, {"izoh"}, {"to_lov_turi"}});
    // The recurring definitions do not depend on the period, and switched-off ones are listed with
    // their flag.
    const QJsonArray recurring = rowsJson(c.lab.db.all(QStringLiteral("SELECT * FROM recurring ORDER BY kun, id")),
                                          {{"id", As::Int}, {"nomi"}, {"summa", As::Money}, {"kun", As::Int},
                                           {"category_id", As::Int}, {"aktiv", As::Flag}});
    const QJsonArray categories = rowsJson(c.lab.db.all(QStringLiteral("SELECT * FROM expense_categories ORDER BY nomi")),
                                           {{"id", As::Int}, {"nomi"}, {"turi"}});
    return Reply::json({
        {QStringLiteral("expenses"), expenses},
        {QStringLiteral("recurring"), recurring},
        {QStringLiteral("total"), money(total)},
        {QStringLiteral("count"), expenses.size()},
        {QStringLiteral("supplier_debt"), money(supplierDebtTotal(c.lab))},
        {QStringLiteral("categories"), categories},
        {QStringLiteral("suppliers"), idNames(c.lab, QStringLiteral("suppliers"))},
    });
}

// Stores an expense and, when it is paid, the matching cash move. An unpaid one is marked "qarz"
// whatever turi says. The supplier's debt is not written here; purchase adds it separately. Both
// rows belong together, so callers hold a transaction.
qint64 addExpense(Lab &lab, qint64 categoryId, Som summa, const QString &turi, const QVariant &supplier,
                  const QString &izoh, bool paid)
{
    const QString category = lab.db.value(QStringLiteral("SELECT nomi FROM expense_categories WHERE id = ?"), {categoryId}).toString();
    // Money going out is a negative move. Its text is the category, followed by the note if there
    // is one: category "Ijara" with note "mart" reads "Ijara: mart".
    const qint64 move = paid ? cashMove(lab, QStringLiteral("expense"), turi, -summa,
                                        izoh.isEmpty() ? category : category + QStringLiteral(": ") + izoh)
                             : 0;
    // The id of the cash move is kept with the expense so that deleteExpense can find it; null
    // says that no cash was moved.
    return lab.db.insert(QStringLiteral("INSERT INTO expenses(category_id, summa, to_lov_turi, supplier_id, izoh, sana, cash_move_id)"
                                        " VALUES(?, ?, ?, ?, ?, ?, ?)"),
                         {categoryId, summa, paid ? turi : QStringLiteral("qarz"), supplier, izoh, lab.nowText(),
                          move > 0 ? QVariant(move) : QVariant()});
}

// An expense entered by hand is passed on as paid, so it leaves the cash desk at once. Naming a
// supplier records whom it concerns and adds nothing to the debt.
Reply createExpense(Ctx &c)
{
    const Body b = c.body();
    const qint64 category = b.integer(QStringLiteral("category_id"));
    existing(c.lab, QStringLiteral("expense_categories"), category, QStringLiteral("Kategoriya"));
    const Som summa = b.amount(QStringLiteral("summa"));
    const QString turi = method(b, QStringLiteral("to_lov_turi"));
    const QVariant supplier = optionalSupplier(c.lab, b);
    const QString izoh = limited(b.optText(QStringLiteral("izoh")).trimmed(), 500, QStringLiteral("Izoh"));
    Db::Tx tx(c.lab.db);
    const qint64 id = addExpense(c.lab, category, summa, turi, supplier, izoh, true);
    tx.commit();
    return Reply::ok({{QStringLiteral("id"), id}});
}

// Takes back an expense together with its cash move, if it has one. The move is deleted, not
// balanced by an opposite entry, so the cash desk shows no trace of either. A purchase on credit
// has no move, and just the expense row goes.
Reply deleteExpense(Ctx &c)
{
    const QVariantMap e = existing(c.lab, QStringLiteral("expenses"), c.id(), QStringLiteral("Harajat"));
    Db::Tx tx(c.lab.db);
    // The money comes back to the cash desk with the entry.
    if (!e.value(QStringLiteral("cash_move_id")).isNull())
        c.lab.db.run(QStringLiteral("DELETE FROM cash_moves WHERE id = ?"), {e.value(QStringLiteral("cash_move_id"))});
    c.lab.db.run(QStringLiteral("DELETE FROM expenses WHERE id = ?"), {c.id()});
    tx.commit();
    return Reply::ok();
}

Reply addRecurring(Ctx &c)
{
    const Body b = c.body();
    const qint64 category = b.integer(QStringLiteral("category_id"));
    existing(c.lab, QStringLiteral("expense_categories"), category, QStringLiteral("Kategoriya"));
    const Som summa = b.amount(QStringLiteral("summa"));
    const QString nomi = limited(b.trimmed(QStringLiteral("nomi")), 120, QStringLiteral("Nomi"));
    const qint64 kun = b.integer(QStringLiteral("kun"));
    // The limit is 28 because every month has that day, February included.
    if (kun < 1 || kun > 28)
        badRequest(QStringLiteral("Oyning kuni 1 dan 28 gacha bo'lishi kerak"));
    const qint64 id = c.lab.db.insert(QStringLiteral("INSERT INTO recurring(category_id, nomi, summa, kun) VALUES(?, ?, ?, ?)"),
                                      {category, nomi, summa, kun});
    return Reply::ok({{QStringLiteral("id"), id}});
}

// Flips the state inside the statement, which needs the column to hold 0 or 1. The client does not
// say which state it wants, so calling this twice leads back to the first one.
Reply toggleRecurring(Ctx &c)
{
    existing(c.lab, QStringLiteral("recurring"), c.id(), QStringLiteral("Takroriy harajat"));
    c.lab.db.run(QStringLiteral("UPDATE recurring SET aktiv = 1 - aktiv WHERE id = ?"), {c.id()});
    return Reply::ok();
}

Reply deleteRecurring(Ctx &c)
{
    // Without this check an unknown id would delete nothing and still be answered with success.
    existing(c.lab, QStringLiteral("recurring"), c.id(), QStringLiteral("Takroriy harajat"));
    c.lab.db.run(QStringLiteral("DELETE FROM recurring WHERE id = ?"), {c.id()});
    return Reply::ok();
}

// The kind matters beyond display: materialCategory books purchases under a category whose turi is
// "material".
Reply addCategory(Ctx &c)
{
    const Body b = c.body();
    const QString nomi = limited(b.trimmed(QStringLiteral("nomi")), 80, QStringLiteral("Kategoriya nomi"));
    const QString turi = b.text(QStringLiteral("turi"));
    if (turi != QLatin1String("operatsion") && turi != QLatin1String("material"))
        badRequest(QStringLiteral("\"turi\" operatsion yoki material bo'lishi kerak"));
    // Compared after trimming, so spaces at the ends do not get round the check.
    if (c.lab.db.value(QStringLiteral("SELECT count(*) FROM expense_categories WHERE nomi = ?"), {nomi}).toInt() > 0)
        conflict(QStringLiteral("Bunday kategoriya bor"));
    const qint64 id = c.lab.db.insert(QStringLiteral("INSERT INTO expense_categories(nomi, turi) VALUES(?, ?)"), {nomi, turi});
    return Reply::ok({{QStringLiteral("id"), id}});
}

// ---- Suppliers -----------------------------------------------------------------

Reply listSuppliers(Ctx &c)
{
    QJsonArray list;
    Som total = 0;
    for (const QVariantMap &s : c.lab.db.all(QStringLiteral("SELECT * FROM suppliers ORDER BY nomi, id"))) {
        const Som balans = supplierBalance(c.lab, s.value(QStringLiteral("id")).toLongLong());
        // Negative balances are left out of the sum so that they do not hide what is owed to
        // others: balances of 500000 and -200000 give a total of 500000, not 300000.
        total += qMax<Som>(0, balans);
        QJsonObject row = rowJson(s, {{"id", As::Int}, {"nomi"}, {"telefon"}, {"izoh"}});
        row.insert(QStringLiteral("balans"), money(balans));
        list.append(row);
    }
    return Reply::json({{QStringLiteral("suppliers"), list}, {QStringLiteral("total_debt"), money(total)}});
}

// The name is the one required field; phone and note may be missing. No debt entry is made, as
// debt comes from purchases on credit.
Reply addSupplier(Ctx &c)
{
    const Body b = c.body();
    const qint64 id = c.lab.db.insert(QStringLiteral("INSERT INTO suppliers(nomi, telefon, izoh) VALUES(?, ?, ?)"),
                                      {limited(b.trimmed(QStringLiteral("nomi")), 120, QStringLiteral("Nomi")),
                                       limited(b.optText(QStringLiteral("telefon")).trimmed(), 40, QStringLiteral("Telefon")),
                                       limited(b.optText(QStringLiteral("izoh")).trimmed(), 500, QStringLiteral("Izoh"))});
    return Reply::ok({{QStringLiteral("id"), id}});
}

// Pays off part or all of a supplier's debt. The same sum is taken from the debt and from the cash
// desk in one transaction. No expense is added, because the purchase that made the debt was
// already recorded as one.
Reply paySupplier(Ctx &c)
{
    const QVariantMap s = existing(c.lab, QStringLiteral("suppliers"), c.id(), QStringLiteral("Yetkazib beruvchi"));
    const Body b = c.body();
    const Som summa = b.amount(QStringLiteral("summa"));
    const QString turi = method(b, QStringLiteral("to_lov_turi"));
    // Read before anything is written; both checks and the balance in the answer use this value.
    const Som balans = supplierBalance(c.lab, c.id());
    if (balans <= 0)
        badRequest(QStringLiteral("Bu yetkazib beruvchiga qarz yo'q"));
    // A payment may equal the debt but not pass it, so paying cannot push the balance below zero.
    if (summa > balans)
        badRequest(QStringLiteral("To'lov qarzdan oshmasin (qarz: %1)").arg(somText(balans)));
    Db::Tx tx(c.lab.db);
    const QString text = QStringLiteral("Yetkazib beruvchiga to'lov: %1").arg(s.value(QStringLiteral("nomi")).toString());
    // Debt is kept as signed entries: a purchase on credit adds a positive one, and a payment adds
    // a negative one.
    c.lab.db.run(QStringLiteral("INSERT INTO supplier_moves(supplier_id, summa, izoh, vaqt) VALUES(?, ?, ?, ?)"),
                 {c.id(), -summa, text, c.lab.nowText()});
    cashMove(c.lab, QStringLiteral("supplier"), turi, -summa, text, c.id());
    tx.commit();
    // With 800000 owed and 300000 paid, the answer is 500000.
    return Reply::ok({{QStringLiteral("balans"), money(balans - summa)}});
}

// ---- Warehouse -------------------------------------------------------------------

bool lowStock(const QVariantMap &m)
{
    const double min = m.value(QStringLiteral("min_qoldiq")).toDouble();
    // A minimum of 0 means that no limit is set, so an empty stock is not reported then. Reaching
    // the limit already counts as low: 5 held with a minimum of 5.
    return min > 0 && m.value(QStringLiteral("qoldiq")).toDouble() <= min;
}

Reply inventory(Ctx &c)
{
    double value = 0;
    int low = 0;
    const auto rows = c.lab.db.all(QStringLiteral("SELECT * FROM materials ORDER BY kategoriya, nomi, id"));
    for (const QVariantMap &m : rows) {
        // The worth is added up unrounded and rounded once in the summary, so rounding errors of
        // single materials do not pile up.
        value += m.value(QStringLiteral("qoldiq")).toDouble() * m.value(QStringLiteral("avg_narx")).toDouble();
        low += lowStock(m) ? 1 : 0;
    }
    const QJsonArray materials = rowsJson(rows, {{"id", As::Int}, {"nomi"}, {"kategoriya"}, {"qoldiq", As::Amount}, {"birlik"},
                                                 {"min_qoldiq", As::Amount}});
    return Reply::json({
        {QStringLiteral("materials"), materials},
        {QStringLiteral("summary"), QJsonObject{{QStringLiteral("material_cnt"), int(rows.size())},
                                                {QStringLiteral("jami_qiymat"), money(std::llround(value))},
                                                {QStringLiteral("low_stock_cnt"), low}}},
        {QStringLiteral("suppliers"), idNames(c.lab, QStringLiteral("suppliers"))},
    });
}

Reply materialDetail(Ctx &c)
{
    const QVariantMap m = existing(c.lab, QStringLiteral("materials"), c.id(), QStringLiteral("Material"));
    // Newest first. The narx of a movement is the worth of the whole movement, not a unit price:
    // purchase stores its total there, and consume the cost of what was used.
    const QJsonArray moves = rowsJson(
        c.lab.db.all(QStringLiteral("SELECT * FROM material_moves WHERE material_id = ? ORDER BY sana DESC, id DESC"), {c.id()}),
        {{"turi"}, {"miqdor", As::Amount}, {"narx", As::Money}, {"sana"}, {"izoh"}});
    QJsonObject material = rowJson(m, {{"id", As::Int}, {"nomi"}, {"kategoriya"}, {"qoldiq", As::Amount}, {"birlik"},
                                       {"min_qoldiq", As::Amount}});
    // The stock's worth at its average cost: a valuation, rounded once to whole so'm.
    material.insert(QStringLiteral("qiymat"),
                    money(std::llround(m.value(QStringLiteral("qoldiq")).toDouble() * m.value(QStringLiteral("avg_narx")).toDouble())));
    return Reply::json({{QStringLiteral("material"), material}, {QStringLiteral("movements"), moves}});
}

// Picks the expense category for purchases: the material category with the lowest id, or a new one
// when there is none. purchase calls it inside its transaction, so a category made here belongs to
// the same unit of work.
qint64 materialCategory(Lab &lab)
{
    const QVariant id = lab.db.value(QStringLiteral("SELECT id FROM expense_categories WHERE turi = 'material' ORDER BY id LIMIT 1"));
    if (!id.isNull())
        return id.toLongLong();
    return lab.db.insert(QStringLiteral("INSERT INTO expense_categories(nomi, turi) VALUES('Materiallar', 'material')"));
}

// Takes material into stock. The sum is checked to be exact before anything is written; then the
// stock and average cost, the movement, the expense and, if unpaid, the supplier's debt are stored
// in one transaction.
Reply purchase(Ctx &c)
{
    const Body b = c.body();
    const qint64 id = b.integer(QStringLiteral("material_id"));
    const QVariantMap m = existing(c.lab, QStringLiteral("materials"), id, QStringLiteral("Material"));
    // The quantity is read exactly (to a thousandth of a unit), so that the purchase's sum is
    // exact too: a quantity and unit price whose product is not whole so'm is refused.
    const qint64 milli = b.scaled(QStringLiteral("miqdor"), kQuantityPlaces, true);
    // Used for storing and for the average; the sum is computed from the integer thousandths
    // instead.
    const double miqdor = units(milli);
    const Som unitPrice = b.price(QStringLiteral("birlik_narx"));
    if (unitPrice < 1)
        badRequest(QStringLiteral("Birlik narxi kamida 1 so'm bo'lishi kerak"));
    const QVariant supplier = optionalSupplier(c.lab, b);
    const bool paid = b.flag(QStringLiteral("is_paid"));
    // A debt has to be owed to somebody. The debt entry further down relies on this check for its
    // supplier id.
    if (!paid && supplier.isNull())
        badRequest(QStringLiteral("To'lanmagan kirim uchun yetkazib beruvchini tanlang"));
    // Thousandths times so'm, in 128 bits so that the product cannot overflow before it is tested.
    // 2.5 units at 1200 give 2500 × 1200 = 3000000, or 3000 so'm. At 1201 they give 3002500, which
    // leaves 500 over and is refused.
    const __int128 exact = __int128(milli) * unitPrice;
    if (exact % kPerUnit != 0)
        badRequest(QStringLiteral("Kirim summasi (miqdor × birlik narx) butun so'm chiqmadi: miqdor yoki narxni tekshiring"));
    if (exact / kPerUnit > kMaxSom)
        badRequest(QStringLiteral("Kirim summasi juda katta"));
    const Som total = Som(exact / kPerUnit);
    const double before = units(heldMilli(m));
    // The average cost weighted by quantity: 10 units at 1000 plus 5 units for 8000 give 18000
    // over 15, so 1200. A negative stock counts as 0, which keeps it from distorting the average.
    // With no stock the new quantity alone is the divisor, so it must be above zero.
    const double average = (qMax(0.0, before) * m.value(QStringLiteral("avg_narx")).toDouble() + double(total)) / (qMax(0.0, before) + miqdor);
    const QString nomi = m.value(QStringLiteral("nomi")).toString();
    const QString supplierName = supplier.isNull() ? QString()
        : c.lab.db.value(QStringLiteral("SELECT nomi FROM suppliers WHERE id = ?"), {supplier}).toString();
    Db::Tx tx(c.lab.db);
    // The new stock is added up in thousandths and converted once, so that repeated purchases do
    // not collect floating-point error.
    c.lab.db.run(QStringLiteral("UPDATE materials SET qoldiq = ?, avg_narx = ? WHERE id = ?"), {units(heldMilli(m) + milli), average, id});
    // The movement keeps the total, not the unit price. Its note is the supplier's name, or
    // "Xarid" without one, and a purchase on credit is marked as such.
    c.lab.db.run(QStringLiteral("INSERT INTO material_moves(material_id, turi, miqdor, narx, sana, izoh) VALUES(?, 'kirim', ?, ?, ?, ?)"),
                 {id, miqdor, total, c.lab.nowText(),
                  (supplierName.isEmpty() ? QStringLiteral("Xarid") : supplierName) + (paid ? QString() : QStringLiteral(" (qarzga)"))});
    if (total > 0) {
        // The request carries no way of payment, so a paid purchase leaves the cash desk as naqd.
        // For an unpaid one addExpense ignores that value and moves no cash.
        addExpense(c.lab, materialCategory(c.lab), total, QStringLiteral("naqd"), supplier,
                   QStringLiteral("Kirim: %1").arg(nomi), paid);
        // The other half of a purchase on credit: the expense is recorded now, and the cash moves
        // later through paySupplier.
        if (!paid)
            c.lab.db.run(QStringLiteral("INSERT INTO supplier_moves(supplier_id, summa, izoh, vaqt) VALUES(?, ?, ?, ?)"),
                         {supplier, total, QStringLiteral("Kirim (qarzga): %1").arg(nomi), c.lab.nowText()});
    }
    tx.commit();
    return Reply::ok({{QStringLiteral("qoldiq"), quantity(units(heldMilli(m) + milli))}, {QStringLiteral("summa"), money(total)}});
}

// Takes material out of stock for use. No expense or cash move is written, because the cost was
// recorded when the material was bought.
Reply consume(Ctx &c)
{
    const Body b = c.body();
    const qint64 id = b.integer(QStringLiteral("material_id"));
    const QVariantMap m = existing(c.lab, QStringLiteral("materials"), id, QStringLiteral("Material"));
    // Read exactly, like a purchase, so that the stock stays a whole count of thousandths.
    const qint64 milli = b.scaled(QStringLiteral("miqdor"), kQuantityPlaces, true);
    const double miqdor = units(milli);
    const qint64 held = heldMilli(m);
    // Compared as integers, so using up exactly what is held passes: 200 held and 200 asked leave
    // 0.
    if (milli > held)
        badRequest(QStringLiteral("Omborda yetarli emas (qoldiq: %1 %2)")
                       .arg(QString::number(units(held)), m.value(QStringLiteral("birlik")).toString()));
    Db::Tx tx(c.lab.db);
    // The average cost stays as it is; taking stock out changes how much there is, not what a unit
    // cost.
    c.lab.db.run(QStringLiteral("UPDATE materials SET qoldiq = ? WHERE id = ?"), {units(held - milli), id});
    // The note names the signed-in user, so the history shows who took the material.
    c.lab.db.run(QStringLiteral("INSERT INTO material_moves(material_id, turi, miqdor, narx, sana, izoh) VALUES(?, 'sarf', ?, ?, ?, ?)"),
                 // What the used stock was worth at its average cost, rounded once to whole so'm.
                 {id, miqdor, qint64(std::llround(miqdor * m.value(QStringLiteral("avg_narx")).toDouble())), c.lab.nowText(),
                  QStringLiteral("Sarf: %1").arg(c.session.name)});
    tx.commit();
    return Reply::ok({{QStringLiteral("qoldiq"), quantity(units(held - milli))}});
}

Reply addMaterial(Ctx &c)
{
    const Body b = c.body();
    const QString nomi = limited(b.trimmed(QStringLiteral("nomi")), 120, QStringLiteral("Material nomi"));
    const QString birlik = b.text(QStringLiteral("birlik"));
    if (!kUnits.contains(birlik))
        badRequest(QStringLiteral("\"birlik\" quyidagilardan biri bo'lishi kerak: %1").arg(kUnits.join(QStringLiteral(", "))));
    QString kategoriya = limited(b.optText(QStringLiteral("kategoriya")).trimmed(), 80, QStringLiteral("Kategoriya"));
    // A material without a category is filed under "Boshqa", so the column, by which inventory
    // sorts, is not left empty.
    if (kategoriya.isEmpty())
        kategoriya = QStringLiteral("Boshqa");
    // A form may send an empty text for a minimum that was not filled in. That is taken as none,
    // while other text goes on to be read as a number.
    const bool noMinimum = b.has(QStringLiteral("min_qoldiq")) && b.object().value(QStringLiteral("min_qoldiq")).isString()
                        && b.text(QStringLiteral("min_qoldiq")).trimmed().isEmpty();
    // No minimum is stored as 0, which lowStock reads as no limit. This test must come first,
    // since an empty text is not a quantity to parse.
    const double minimum = !b.has(QStringLiteral("min_qoldiq")) || noMinimum ? 0.0 : units(b.scaled(QStringLiteral("min_qoldiq"), kQuantityPlaces, false));
    // Stock and average cost are not set here; a new material gets its stock through purchase.
    const qint64 id = c.lab.db.insert(
        QStringLiteral("INSERT INTO materials(nomi, kategoriya, birlik, min_qoldiq) VALUES(?, ?, ?, ?)"),
        {nomi, kategoriya, birlik, minimum});
    return Reply::ok({{QStringLiteral("id"), id}});
}

} // namespace

// Binds the paths to the handlers. Every route here asks for a Staff role, and the handlers do not
// check it again. purchase and consume take the material's id from the body, while the other
// single-item routes take theirs from the path.
void addStockRoutes(Router &r, Lab &)
{
    r.add("GET", QStringLiteral("/admin/expenses"), Staff, listExpenses);
    r.add("POST", QStringLiteral("/admin/expenses"), Staff, createExpense);
    r.add("POST", QStringLiteral("/admin/expenses/{}/delete"), Staff, deleteExpense);
    r.add("POST", QStringLiteral("/admin/expenses/recurring"), Staff, addRecurring);
    r.add("POST", QStringLiteral("/admin/expenses/recurring/{}/toggle"), Staff, toggleRecurring);
    r.add("POST", QStringLiteral("/admin/expenses/recurring/{}/delete"), Staff, deleteRecurring);
    r.add("POST", QStringLiteral("/admin/expenses/categories"), Staff, addCategory);
    r.add("GET", QStringLiteral("/admin/suppliers"), Staff, listSuppliers);
    r.add("POST", QStringLiteral("/admin/suppliers"), Staff, addSupplier);
    r.add("POST", QStringLiteral("/admin/suppliers/{}/pay"), Staff, paySupplier);
    r.add("GET", QStringLiteral("/admin/inventory"), Staff, inventory);
    r.add("GET", QStringLiteral("/admin/inventory/materials/{}"), Staff, materialDetail);
    r.add("POST", QStringLiteral("/admin/inventory/materials"), Staff, addMaterial);
    r.add("POST", QStringLiteral("/admin/inventory/purchase"), Staff, purchase);
    r.add("POST", QStringLiteral("/admin/inventory/consume"), Staff, consume);
}

} // namespace lab
