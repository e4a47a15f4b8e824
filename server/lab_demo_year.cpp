// A year of business on top of the demo data: finished orders paid in two parts,
// expenses and stock movements spread over the last 365 days, drawn from a fixed seed
// so that every run writes the same rows. Every amount is whole so'm, as everywhere.

#include "lab.h"

#include <QRandomGenerator>

namespace lab {

namespace {

// Reads the users, services, categories and materials already in the database, then builds on them
// in three loops: orders with their payments, general expenses, and material arrivals with their
// consumption. Each sum of money is written twice, once in its own table and once in cash_moves
// through the cash helper, and the two rows are linked by id. All choices come from one generator,
// so adding, removing or reordering a draw changes the rows after it. The loops share one
// transaction, committed at the end.
constexpr int kOrders = 1500;   // two payments each
constexpr int kExpenses = 900;  // and one material purchase per stock arrival
constexpr int kArrivals = 100;  // each with a consumption: 200 stock movements

QList<qint64> ids(Lab &lab, const QString &sql)
{
    QList<qint64> found;
    for (const QVariantMap &row : lab.db.all(sql))
        found.append(row.value(QStringLiteral("id")).toLongLong());
    return found;
}

} // namespace

void seedDemoYear(Lab &lab)
{
    // The seed fixes the draws, not the dates: timestamps count back from the current time, and
    // picks depend on the rows found.
    QRandomGenerator random(20260101);
    const QDateTime now = lab.now();
    // Fractions of a day count: 1.5 goes back 129600 seconds.
    const auto at = [&now](double daysAgo) { return timeText(now.addSecs(-qint64(daysAgo * 86400))); };
    // Needs a list with at least one element, which the isEmpty check below ensures for the lists
    // read from the database.
    const auto pick = [&random](const auto &list) { return list.at(random.bounded(int(list.size()))); };

    QList<qint64> doctors;
    // roles is a comma-separated list, so it is split and compared whole; a substring test would
    // also accept a longer role name containing "doctor".
    for (const QVariantMap &row : lab.db.all(QStringLiteral("SELECT id, roles FROM users WHERE active = 1")))
        if (row.value(QStringLiteral("roles")).toString().split(QLatin1Char(',')).contains(QStringLiteral("doctor")))
            doctors.append(row.value(QStringLiteral("id")).toLongLong());
    const QList<QVariantMap> services =
        lab.db.all(QStringLiteral("SELECT nomi, narx FROM services WHERE aktiv = 1 AND narx > 0"));
    const QList<qint64> categories = ids(lab, QStringLiteral("SELECT id FROM expense_categories WHERE turi = 'operatsion'"));
    const qint64 materialCategory = lab.db.integer(QStringLiteral("SELECT id FROM expense_categories WHERE turi = 'material'"));
    const QList<qint64> materials = ids(lab, QStringLiteral("SELECT id FROM materials"));
    const qint64 admin = lab.db.integer(QStringLiteral("SELECT id FROM users WHERE username = 'admin'"));
    if (doctors.isEmpty() || services.isEmpty() || categories.isEmpty() || materials.isEmpty())
        fail(500, QStringLiteral("Yillik demo uchun avval demo ma'lumotlari kerak"));
    const QStringList methods{QStringLiteral("naqd"), QStringLiteral("karta")};
    // Answers the id of the new row. Money in is positive and money out negative, so callers
    // negate expenses; a ref of 0 is stored as NULL.
    const auto cash = [&](const QString &kind, const QString &usul, Som summa, const QString &izoh, double daysAgo, qint64 ref) {
        return lab.db.insert(QStringLiteral("INSERT INTO cash_moves(kind, usul, summa, izoh, vaqt, ref_id) VALUES(?, ?, ?, ?, ?, ?)"),
                             {kind, usul, summa, izoh, at(daysAgo), ref > 0 ? QVariant(ref) : QVariant()});
    };

    Db::Tx tx(lab.db);
    for (int i = 0; i < kOrders; ++i) {
        // From 2 up to 365 days ago, which leaves room for both payments between the order and
        // now.
        const double created = 2 + random.bounded(363.0);
        const QVariantMap service = pick(services);
        const Som price = service.value(QStringLiteral("narx")).toLongLong();
        // Padded to five digits: Y-00001 up to Y-01500.
        const QString orderNo = QStringLiteral("Y-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        const qint64 order = lab.db.insert(
            QStringLiteral("INSERT INTO orders(order_no, doctor_id, patient_name, service_name, price, status, created_at)"
                           " VALUES(?, ?, ?, ?, ?, 'tayyor', ?)"),
            {orderNo, pick(doctors), QStringLiteral("Bemor %1").arg(i + 1), service.value(QStringLiteral("nomi")), price, at(created)});
        // Half on the day of the order, the rest a little later: nothing is left owed.
        const Som first = price / 2;
        // The first payment comes half a day after the order, the second at least a whole day
        // after it. The qMin keeps the second in the past: for created = 2 the draw stays below
        // 0.5, so it falls more than 0.5 days ago.
        const double days[] = {created - 0.5, created - 1 - random.bounded(qMin(created - 1.5, 20.0))};
        // The second part is a subtraction, so an odd price loses nothing: 101 splits into 50 and
        // 51.
        const Som parts[] = {first, price - first};
        for (int part = 0; part < 2; ++part) {
            const QString usul = pick(methods);
            const qint64 payment = lab.db.insert(
                QStringLiteral("INSERT INTO payments(order_id, summa, turi, vaqt, admin_id) VALUES(?, ?, ?, ?, ?)"),
                {order, parts[part], usul, at(days[part]), admin});
            // The payment goes in first because its id becomes the ref_id here; expenses below
            // work the other way round.
            cash(QStringLiteral("payment"), usul, parts[part], QStringLiteral("To'lov: %1").arg(orderNo), days[part], payment);
        }
    }
    for (int i = 0; i < kExpenses; ++i) {
        const double daysAgo = 1 + random.bounded(364.0);
        // Whole thousands from 20000 to 599000.
        const Som summa = Som(20 + random.bounded(580)) * 1000;
        const QString usul = pick(methods);
        const QString izoh = QStringLiteral("Yillik demo harajati %1").arg(i + 1);
        // The cash row comes first, since the expense stores its id in cash_move_id.
        const qint64 move = cash(QStringLiteral("expense"), usul, -summa, izoh, daysAgo, 0);
        lab.db.run(QStringLiteral("INSERT INTO expenses(category_id, summa, to_lov_turi, izoh, sana, cash_move_id) VALUES(?, ?, ?, ?, ?, ?)"),
                   {pick(categories), summa, usul, izoh, at(daysAgo), move});
    }
    for (int i = 0; i < kArrivals; ++i) {
        const qint64 material = pick(materials);
        // At least 5 days ago, so that the consumption dated 3 days later is still in the past.
        const double daysAgo = 5 + random.bounded(360.0);
        const double bought = 10 + random.bounded(90);
        // Between 30% and 90% of the arrival, so no material is used beyond what this arrival
        // brought.
        const double used = bought * (0.3 + random.bounded(0.6));
        const Som unitPrice = lab.db.integer(QStringLiteral("SELECT CAST(avg_narx AS INTEGER) FROM materials WHERE id = ?"), {material});
        // The floor of 1 keeps the purchase above zero for a material with no average price yet.
        const Som total = Som(bought) * qMax<Som>(1, unitPrice);
        const QString izoh = QStringLiteral("Yillik demo kirimi %1").arg(i + 1);
        // Both movements go in with one statement. With 50 bought, 25 used and a price of 2000,
        // the arrival is worth 100000 and the consumption 50000.
        lab.db.run(QStringLiteral("INSERT INTO material_moves(material_id, turi, miqdor, narx, sana, izoh) VALUES(?, 'kirim', ?, ?, ?, ?),"
                                  " (?, 'sarf', ?, ?, ?, ?)"),
                   {material, bought, total, at(daysAgo), izoh, material, used, Som(used * unitPrice), at(daysAgo - 3),
                    QStringLiteral("Sarf: ishlab chiqarish")});
        // Stock grows by what is left of the arrival, 25 in that example, to match the two
        // movements just written.
        lab.db.run(QStringLiteral("UPDATE materials SET qoldiq = qoldiq + ? WHERE id = ?"), {bought - used, material});
        const qint64 move = cash(QStringLiteral("expense"), QStringLiteral("naqd"), -total, izoh, daysAgo, 0);
        lab.db.run(QStringLiteral("INSERT INTO expenses(category_id, summa, to_lov_turi, izoh, sana, cash_move_id) VALUES(?, ?, 'naqd', ?, ?, ?)"),
                   {materialCategory, total, izoh, at(daysAgo), move});
    }
    tx.commit();
}

} // namespace lab
