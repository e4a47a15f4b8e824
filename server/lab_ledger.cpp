// The lab's money: what doctors owe, what the cash desk holds, workers' wages, and the
// pages that show and move it (payments, the finance panel, cash operations, reports).
//
// Every amount is derived from the movements, never kept as a running total:
//   doctor debt  = opening debt + for each priced order (not "bekor"/"rad"): price - payments
//                  + old jobs from before the system
//   cash desk    = sum of cash_moves by method ("naqd", "karta")
//   worker       = sum of worker_moves (wages in, payouts out)
//   supplier     = sum of supplier_moves (unpaid purchases in, payments out)

#include "lab.h"

namespace lab {

namespace {

// Pasted into SQL text right after "NOT IN ", so it must stay a complete parenthesised list.
// orderPayment tests the same two statuses by hand; a status added here has to be added there too,
// or it would take payments while counting nowhere as debt.
const QString kNotCounted = QStringLiteral("('bekor', 'rad')");

// Callers go straight on to write the money rows after this returns, so badRequest has to leave by
// exception. The comparison is exact: kassa sums by this very text, and a differently spelled
// method would form a balance of its own.
void requireMethod(const QString &usul, const QString &key)
{
    if (usul != QLatin1String("naqd") && usul != QLatin1String("karta"))
        badRequest(QStringLiteral("\"%1\" naqd yoki karta bo'lishi kerak").arg(key));
}

// The value must match an entry of `allowed` exactly, with no trimming or case folding here; the
// refusal lists the accepted words.
QString oneOf(const Body &b, const QString &key, const QStringList &allowed)
{
    const QString v = b.text(key);
    if (!allowed.contains(v))
        badRequest(QStringLiteral("\"%1\" quyidagilardan biri bo'lishi kerak: %2").arg(key, allowed.join(QStringLiteral(", "))));
    return v;
}

// Taking out exactly what is held passes and leaves 0. It only compares and reserves nothing, so
// it has to run before the negative row is written.
void requireCash(Lab &lab, const QString &usul, Som summa)
{
    const Som held = kassa(lab, usul);
    if (held < summa)
        badRequest(QStringLiteral("Kassada yetarli mablag' yo'q (%1: %2)").arg(usul, somText(held)));
}

} // namespace

// Covers the doctor's whole history, with no period. Orders come first, then legacy jobs, both
// newest first, and the sums are taken over the joined list so that both kinds follow one rule.
// Orders without a price above 0 are left out entirely.
DoctorDebt doctorDebt(Lab &lab, qint64 doctorId)
{
    DoctorDebt d;
    d.opening = lab.db.integer(QStringLiteral("SELECT opening_debt FROM users WHERE id = ?"), {doctorId});
    // The inner coalesce turns the NULL sum of an order without payments into 0, so such an order
    // owes its full price.
    const auto orders = lab.db.all(
        QStringLiteral("SELECT o.id, o.order_no, o.patient_name, o.price, o.status,"
                       " coalesce((SELECT sum(p.summa) FROM payments p WHERE p.order_id = o.id), 0) AS paid"
                       " FROM orders o WHERE o.doctor_id = ? AND o.price > 0 AND o.status NOT IN ")
            + kNotCounted + QStringLiteral(" ORDER BY o.created_at DESC, o.id DESC"),
        {doctorId});
    for (const QVariantMap &o : orders) {
        DebtJob job;
        job.jobId = o.value(QStringLiteral("order_no")).toString();
        job.orderId = o.value(QStringLiteral("id"));
        job.patient = o.value(QStringLiteral("patient_name")).toString();
        job.jami = o.value(QStringLiteral("price")).toLongLong();
        job.tolangan = o.value(QStringLiteral("paid")).toLongLong();
        job.status = o.value(QStringLiteral("status")).toString();
        job.holat = statusLabel(job.status);
        d.jobs.append(job);
    }
    for (const QVariantMap &j : lab.db.all(QStringLiteral("SELECT * FROM legacy_jobs WHERE doctor_id = ? ORDER BY id DESC"),
                                           {doctorId})) {
        // orderId and status stay unset, since a legacy job has no row in orders. It therefore
        // adds to the total but never to `ready`, and its holat is the stored text instead of a
        // label made from a status.
        DebtJob job;
        job.jobId = j.value(QStringLiteral("job_id")).toString();
        job.patient = j.value(QStringLiteral("patient_name")).toString();
        job.jami = j.value(QStringLiteral("jami")).toLongLong();
        job.tolangan = j.value(QStringLiteral("tolangan")).toLongLong();
        job.holat = j.value(QStringLiteral("holat")).toString();
        d.jobs.append(job);
    }
    d.total = d.opening;
    for (const DebtJob &job : std::as_const(d.jobs)) {
        // A negative qarz() counts as 0, so a surplus on one job doesn't lower the debt of the
        // others: jobs of 300 and -50 on an opening debt of 100 give 400, not 350.
        const Som owed = qMax<Som>(0, job.qarz());
        d.total += owed;
        // `ready` is a part of `total`, not an addition to it: the share owed on jobs in these two
        // statuses. The opening debt is not in it.
        if (job.status == QLatin1String("tayyor") || job.status == QLatin1String("chiqarishda"))
            d.ready += owed;
    }
    return d;
}

Som totalDoctorDebt(Lab &lab)
{
    Som total = 0;
    // roles is a comma-separated list. Splitting it and comparing whole entries finds "doctor" in
    // "admin,doctor" but not inside a longer role name, which a text search would also match. Each
    // doctor found costs a full doctorDebt run.
    for (const QVariantMap &row : lab.db.all(QStringLiteral("SELECT id, roles FROM users")))
        if (row.value(QStringLiteral("roles")).toString().split(QLatin1Char(',')).contains(QStringLiteral("doctor")))
            total += doctorDebt(lab, row.value(QStringLiteral("id")).toLongLong()).total;
    return total;
}

// SQL gives NULL for a sum over no rows; callers count on integer() making that 0 for an order
// nobody has paid yet.
Som orderPaid(Lab &lab, qint64 orderId)
{
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM payments WHERE order_id = ?"), {orderId});
}

// Sums every kind of move since the beginning, opening balances and transfers included, because
// outgoing money is stored negative: opening 1000, payment 300, withdraw -200 gives 1100.
Som kassa(Lab &lab, const QString &usul)
{
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM cash_moves WHERE usul = ?"), {usul});
}

// The caller sets the sign: positive puts money in, negative takes it out. Funds are not checked
// here, so code that takes money out calls requireCash first. A refId of 0 or less is stored as
// NULL, meaning the move belongs to no other row.
qint64 cashMove(Lab &lab, const QString &kind, const QString &usul, Som summa, const QString &izoh, qint64 refId)
{
    return lab.db.insert(QStringLiteral("INSERT INTO cash_moves(kind, usul, summa, izoh, vaqt, ref_id) VALUES(?, ?, ?, ?, ?, ?)"),
                         {kind, usul, summa, izoh, lab.nowText(), refId > 0 ? QVariant(refId) : QVariant()});
}

// Payouts are negative rows, so wages of 500 and a payout of 200 leave 300 still owed to the
// worker.
Som workerBalance(Lab &lab, qint64 workerId)
{
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM worker_moves WHERE worker_id = ?"), {workerId});
}

// Only positive rows count, so a payout doesn't reduce what was earned. The period includes `from`
// and excludes `to`: a wage stamped exactly at `to` falls in the next period and is never counted
// in both.
Som workerEarnings(Lab &lab, qint64 workerId, const Period &p)
{
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM worker_moves WHERE worker_id = ? AND summa > 0"
                                        " AND vaqt >= ? AND vaqt < ?"),
                         {workerId, p.from, p.to});
}

// The wage becomes a debt to the worker; no cash move is made, so the cash desk stays as it was.
// No transaction is opened here: a caller that needs the wage tied to another change must hold one
// around both.
void creditWage(Lab &lab, qint64 workerId, Som summa, const QString &izoh, qint64 orderId)
{
    lab.db.run(QStringLiteral("INSERT INTO worker_moves(worker_id, summa, izoh, vaqt, order_id) VALUES(?, ?, ?, ?, ?)"),
               {workerId, summa, izoh, lab.nowText(), orderId});
    lab.notify(workerId, QStringLiteral("payment"), QStringLiteral("Balansingizga %1 qo'shildi").arg(somText(summa)), orderId);
}

// Goes by the time of payment, whenever the order was created.
Som paymentsIn(Lab &lab, const Period &p)
{
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM payments WHERE vaqt >= ? AND vaqt < ?"), {p.from, p.to});
}

Som supplierBalance(Lab &lab, qint64 supplierId)
{
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM supplier_moves WHERE supplier_id = ?"), {supplierId});
}

// Each balance is cut at 0 before adding, so an advance to one supplier doesn't hide what is owed
// to another: 400 and -150 give 400.
Som supplierDebtTotal(Lab &lab)
{
    Som total = 0;
    for (const QVariantMap &s : lab.db.all(QStringLiteral("SELECT id FROM suppliers")))
        total += qMax<Som>(0, supplierBalance(lab, s.value(QStringLiteral("id")).toLongLong()));
    return total;
}

namespace {

// Everything that can refuse the payment is checked before the transaction opens. One payment
// leaves two rows, one in payments that lowers the order's debt and one in cash_moves that raises
// the desk, and both must carry the same capped amount.
Reply orderPayment(Ctx &c)
{
    const QVariantMap order = visibleOrder(c, c.id());
    const Body b = c.body();
    const Som summa = b.amount(QStringLiteral("summa"));
    const QString turi = b.text(QStringLiteral("turi"));
    requireMethod(turi, QStringLiteral("turi"));
    const QString status = order.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("bekor") || status == QLatin1String("rad"))
        conflict(QStringLiteral("Bekor qilingan buyurtmaga to'lov qabul qilinmaydi"));
    const qint64 orderId = order.value(QStringLiteral("id")).toLongLong();
    // Computed afresh from the payments, so instalments add up: price 1000 with 700 paid leaves
    // 300. An order without a price ends up at 0 or below and is refused as having no debt.
    const Som debt = order.value(QStringLiteral("price")).toLongLong() - orderPaid(c.lab, orderId);
    if (debt <= 0)
        badRequest(QStringLiteral("Bu ishda qarz yo'q"));
    // The job takes at most its debt; the rest is refused, not spread over other jobs.
    const Som paid = qMin(summa, debt);
    const QString orderNo = order.value(QStringLiteral("order_no")).toString();
    const qint64 doctor = order.value(QStringLiteral("doctor_id")).toLongLong();
    // Without the transaction, a failure between the two inserts would lower the doctor's debt
    // with no money in the desk.
    Db::Tx tx(c.lab.db);
    const qint64 payment = c.lab.db.insert(
        QStringLiteral("INSERT INTO payments(order_id, summa, turi, vaqt, admin_id) VALUES(?, ?, ?, ?, ?)"),
        {orderId, paid, turi, c.lab.nowText(), c.uid()});
    // Needs the id of the payment row just inserted, hence the order of the two inserts.
    cashMove(c.lab, QStringLiteral("payment"), turi, paid, QStringLiteral("To'lov: %1").arg(orderNo), payment);
    c.lab.notify(doctor, QStringLiteral("payment"), QStringLiteral("To'lov qabul qilindi: %1").arg(somText(paid)), orderId);
    tx.commit();
    // With a debt of 300 and 500 offered: paid 300, remainder 200, debt_left 0. The remainder is
    // recorded nowhere, so the desk has to hand it back.
    return Reply::json({{QStringLiteral("paid"), money(paid)},
                        {QStringLiteral("remainder"), money(summa - paid)},
                        {QStringLiteral("debt_left"), money(debt - paid)},
                        {QStringLiteral("notified"), c.lab.hasTelegram(doctor)}});
}

// The condition is joined as text because a placeholder can stand only for a value. Outflows sum
// to a negative number; callers negate it to show a positive amount.
Som sumMoves(Lab &lab, const Period &p, const QString &condition)
{
    // `condition` is one of the fixed texts of financeSummary, never input.
    return lab.db.integer(QStringLiteral("SELECT sum(summa) FROM cash_moves WHERE vaqt >= ? AND vaqt < ? AND ") + condition,
                         {p.from, p.to});
}

// Mixes two views of time: the kassa block is the balance as it stands now, while all the other
// figures are limited to the chosen period.
Reply financeSummary(Ctx &c)
{
    const Period p = c.lab.period(c.query(QStringLiteral("period")));
    const Som naqd = kassa(c.lab, QStringLiteral("naqd"));
    const Som karta = kassa(c.lab, QStringLiteral("karta"));
    // Transfers and opening balances move money but are neither income nor spending.
    const QString flow = QStringLiteral("kind NOT IN ('transfer', 'opening')");
    // Moves of +500 and -120 plus a transfer of 200 give kirim 500, chiqim 120, net 380. If
    // transfers counted, their two rows would add 200 to both sides. Adjustments and withdrawals
    // do count.
    const Som kirim = sumMoves(c.lab, p, flow + QStringLiteral(" AND summa > 0"));
    const Som chiqim = -sumMoves(c.lab, p, flow + QStringLiteral(" AND summa < 0"));
    // Prices of orders created in the period, paid or not, so it differs from kirim, which follows
    // the cash.
    const Som revenue = c.lab.db.integer(
        QStringLiteral("SELECT sum(price) FROM orders WHERE created_at >= ? AND created_at < ? AND status NOT IN ") + kNotCounted,
        {p.from, p.to});
    const Som expenses = c.lab.db.integer(QStringLiteral("SELECT sum(summa) FROM expenses WHERE sana >= ? AND sana < ?"),
                                            {p.from, p.to});
    // A part of `expenses` shown on its own. The pnl net subtracts `expenses` and `labor` but not
    // this, or material would be taken off twice.
    const Som material = c.lab.db.integer(
        QStringLiteral("SELECT sum(e.summa) FROM expenses e JOIN expense_categories k ON k.id = e.category_id"
                       " WHERE k.turi = 'material' AND e.sana >= ? AND e.sana < ?"),
        {p.from, p.to});
    // Wages count when they are credited. Payouts are negative rows and are skipped, since they
    // settle a cost already counted.
    const Som labor = c.lab.db.integer(
        QStringLiteral("SELECT sum(summa) FROM worker_moves WHERE summa > 0 AND vaqt >= ? AND vaqt < ?"), {p.from, p.to});
    // Withdrawals lower the cashflow net but not the pnl net: taking money out is no cost of the
    // work.
    const Som ownerDraw = -sumMoves(c.lab, p, QStringLiteral("kind = 'withdraw'"));

    QJsonArray payments;
    // Only the newest 20, with the id settling equal times, so this list need not add up to the
    // period's takings.
    for (const QVariantMap &row : c.lab.db.all(
             QStringLiteral("SELECT p.summa, p.turi, p.vaqt, o.order_no, o.doctor_id FROM payments p JOIN orders o ON o.id = p.order_id"
                            " WHERE p.vaqt >= ? AND p.vaqt < ? ORDER BY p.vaqt DESC, p.id DESC LIMIT 20"),
             {p.from, p.to})) {
        QJsonObject entry = rowJson(row, {{"summa", As::Money}, {"turi"}, {"sana", As::Minute, "vaqt"}, {"job_id", As::Text, "order_no"}});
        entry.insert(QStringLiteral("doktor"), c.lab.userName(row.value(QStringLiteral("doctor_id")).toLongLong()));
        payments.append(entry);
    }
    // The sign is flipped in the query so that the page shows positive amounts; unlike payments,
    // this list has no limit.
    const QJsonArray withdrawals = rowsJson(
        c.lab.db.all(QStringLiteral("SELECT -summa AS summa, usul, izoh, vaqt FROM cash_moves WHERE kind = 'withdraw'"
                                    " AND vaqt >= ? AND vaqt < ? ORDER BY vaqt DESC, id DESC"),
                     {p.from, p.to}),
        {{"summa", As::Money}, {"usul"}, {"izoh"}, {"sana", As::Minute, "vaqt"}});
    return Reply::json({
        {QStringLiteral("kassa"), QJsonObject{{QStringLiteral("naqd"), money(naqd)}, {QStringLiteral("karta"), money(karta)},
                                              {QStringLiteral("jami"), money(naqd + karta)}}},
        {QStringLiteral("cashflow"), QJsonObject{{QStringLiteral("kirim"), money(kirim)}, {QStringLiteral("chiqim"), money(chiqim)},
                                                 {QStringLiteral("net"), money(kirim - chiqim)}}},
        {QStringLiteral("pnl"), QJsonObject{{QStringLiteral("revenue"), money(revenue)}, {QStringLiteral("material"), money(material)},
                                            {QStringLiteral("labor"), money(labor)},
                                            {QStringLiteral("net"), money(revenue - expenses - labor)}}},
        {QStringLiteral("expense"), QJsonObject{{QStringLiteral("jami"), money(expenses)}}},
        {QStringLiteral("owner_draw"), money(ownerDraw)},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("withdrawals"), withdrawals},
    });
}

// All four choice words are validated whatever `tur` is, so a transfer still has to carry a valid
// `usul` and `yon`, and an adjustment a valid `direction`, although that branch doesn't use them.
Reply kassaOp(Ctx &c)
{
    const Body b = c.body();
    const QString tur = oneOf(b, QStringLiteral("tur"), {QStringLiteral("adjust"), QStringLiteral("opening"), QStringLiteral("transfer")});
    const Som summa = b.amount(QStringLiteral("summa"));
    const QString usul = oneOf(b, QStringLiteral("usul"), {QStringLiteral("naqd"), QStringLiteral("karta")});
    const QString yon = oneOf(b, QStringLiteral("yon"), {QStringLiteral("plus"), QStringLiteral("minus")});
    const QString direction = oneOf(b, QStringLiteral("direction"), {QStringLiteral("naqd_karta"), QStringLiteral("karta_naqd")});
    const QString izoh = limited(b.optText(QStringLiteral("izoh")).trimmed(), 500, QStringLiteral("Izoh"));
    Db::Tx tx(c.lab.db);
    // Two rows of opposite sign: moving 300 from a desk of naqd 1000, karta 200 gives 700 and 500,
    // with the sum still 1200. Only the source needs funds. The transaction keeps one half from
    // being stored without the other.
    if (tur == QLatin1String("transfer")) {
        const QString from = direction == QLatin1String("naqd_karta") ? QStringLiteral("naqd") : QStringLiteral("karta");
        const QString to = from == QLatin1String("naqd") ? QStringLiteral("karta") : QStringLiteral("naqd");
        requireCash(c.lab, from, summa);
        const QString text = izoh.isEmpty() ? QStringLiteral("O'tkazma %1 → %2").arg(from, to) : izoh;
        cashMove(c.lab, QStringLiteral("transfer"), from, -summa, text);
        cashMove(c.lab, QStringLiteral("transfer"), to, summa, text);
    } else if (tur == QLatin1String("opening")) {
        // An opening balance is added as given; `yon` has no effect on it.
        cashMove(c.lab, QStringLiteral("opening"), usul, summa, izoh.isEmpty() ? QStringLiteral("Boshlang'ich qoldiq") : izoh);
    } else {
        // Only a reduction can overdraw the desk, so an increase goes through without a check.
        if (yon == QLatin1String("minus"))
            requireCash(c.lab, usul, summa);
        cashMove(c.lab, QStringLiteral("adjust"), usul, yon == QLatin1String("plus") ? summa : -summa,
                 izoh.isEmpty() ? QStringLiteral("Tuzatish") : izoh);
    }
    tx.commit();
    return Reply::ok({{QStringLiteral("naqd"), money(kassa(c.lab, QStringLiteral("naqd")))},
                      {QStringLiteral("karta"), money(kassa(c.lab, QStringLiteral("karta")))}});
}

// Writes a single cash row of kind "withdraw", which financeSummary picks up as owner_draw and
// lists under withdrawals; changing the kind text here would drop it from both. The reply is keyed
// by the method used and holds its new balance.
Reply withdraw(Ctx &c)
{
    const Body b = c.body();
    const Som summa = b.amount(QStringLiteral("summa"));
    const QString usul = oneOf(b, QStringLiteral("usul"), {QStringLiteral("naqd"), QStringLiteral("karta")});
    const QString izoh = limited(b.optText(QStringLiteral("izoh")).trimmed(), 500, QStringLiteral("Izoh"));
    requireCash(c.lab, usul, summa);
    cashMove(c.lab, QStringLiteral("withdraw"), usul, -summa, izoh.isEmpty() ? QStringLiteral("Owner oldi") : izoh);
    return Reply::ok({{usul, money(kassa(c.lab, usul))}});
}

Reply reports(Ctx &c)
{
    const Period p = c.lab.period(c.query(QStringLiteral("period")));
    // Shared tail of two queries. It brings the alias `o` and two placeholders, so whatever is put
    // before it must use `o` and, having no placeholders of its own, binds just from and to.
    const QString inPeriod = QStringLiteral(" FROM orders o WHERE o.created_at >= ? AND o.created_at < ? AND o.status NOT IN ") + kNotCounted;
    // The period picks the orders, not the payments: an order of 1000 created in it and paid 400
    // later shows a debt of 600. The outer coalesce covers a period without orders.
    const QVariantMap totals = c.lab.db.one(
        QStringLiteral("SELECT count(*) AS jobs, coalesce(sum(o.price), 0) AS revenue,"
                       " coalesce(sum(o.price - coalesce((SELECT sum(p.summa) FROM payments p WHERE p.order_id = o.id), 0)), 0) AS debt")
            + inPeriod,
        {p.from, p.to});
    // Groups on the first ten characters of vaqt, the day. A day without payments gets no entry,
    // so a chart has to fill the gaps itself.
    const QJsonArray daily = rowsJson(
        c.lab.db.all(QStringLiteral("SELECT substr(vaqt, 1, 10) AS d, sum(summa) AS rev FROM payments WHERE vaqt >= ? AND vaqt < ?"
                                    " GROUP BY d ORDER BY d"),
                     {p.from, p.to}),
        {{"d"}, {"rev", As::Money}});
    const QJsonArray services = rowsJson(
        c.lab.db.all(QStringLiteral("SELECT o.service_name, count(*) AS qty, sum(o.price) AS total") + inPeriod
                         + QStringLiteral(" GROUP BY o.service_name ORDER BY total DESC"),
                     {p.from, p.to}),
        {{"service_name"}, {"qty", As::Int}, {"total", As::Money}});
    // total_paid goes by payment time and the rest by order creation, so paid plus debt need not
    // equal revenue: payments for older orders count in the first alone.
    return Reply::json({
        // Takings received in the period; revenue and open debt of the period's jobs.
        {QStringLiteral("summary"), QJsonObject{{QStringLiteral("total_jobs"), totals.value(QStringLiteral("jobs")).toInt()},
                                                {QStringLiteral("total_revenue"), money(totals.value(QStringLiteral("revenue")).toLongLong())},
                                                {QStringLiteral("total_paid"), money(paymentsIn(c.lab, p))},
                                                {QStringLiteral("total_debt"), money(totals.value(QStringLiteral("debt")).toLongLong())}}},
        {QStringLiteral("daily"), daily},
        {QStringLiteral("services"), services},
    });
}

} // namespace

// The {} in the payment path is the order that orderPayment reads through c.id(). Withdrawing is
// the one route here registered with Super instead of Staff. The stock routes are added from here
// too, so a caller must not add them again.
void addMoneyRoutes(Router &r, Lab &lab)
{
    r.add("POST", QStringLiteral("/orders/{}/payment"), Staff, orderPayment);
    r.add("GET", QStringLiteral("/admin/finance/summary"), Staff, financeSummary);
    r.add("POST", QStringLiteral("/admin/finance/kassa_op"), Staff, kassaOp);
    r.add("POST", QStringLiteral("/admin/finance/withdraw"), Super, withdraw);
    r.add("GET", QStringLiteral("/admin/reports"), Staff, reports);
    addStockRoutes(r, lab);
}

} // namespace lab
