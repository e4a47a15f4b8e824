// Money on the lab server: every page that shows a figure agrees with the others after
// each movement (payments, cash operations, expenses, purchases, supplier payments), and
// refused movements change nothing.

#include "lab_fixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Drives the server through its HTTP endpoints and checks money by differences: a test reads the
// figures it cares about, makes one movement, reads them again and compares. Most tests share one
// server and run in the order declared, so balances left by earlier tests are part of the starting
// point, and few absolute sums are expected. figure() and reading() fetch values from answers, and
// post() sends the movements. The tests with a _data() function run once for each of its rows.
// aYearOfBusinessAddsUp() starts servers of its own, because it needs other seed data.
class TestLabMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void paymentLowersTheDebtOnEveryPage();
    void paymentTakesAtMostTheJobsDebt();
    void cashDeskOperations();
    void withdrawalNeedsTheMoney();
    void expensesMoveTheCashDesk();
    void recurringExpensesAndCategories();
    void purchaseOnCreditGoesToTheSupplier();
    void supplierPaymentsAreBoundByTheDebt();
    void consumptionAndLowStock();
    void reportsAddUp_data();
    void reportsAddUp();
    void refusedCashMovesStoreNothing_data();
    void refusedCashMovesStoreNothing();
    void aYearOfBusinessAddsUp();
    void typedAmountsAreStoredExactlyOrRefused_data();
    void typedAmountsAreStoredExactlyOrRefused();
    void dollarPricesKeepTheirCents_data();
    void dollarPricesKeepTheirCents();
    void purchaseWhoseSumIsNotWholeIsRefused();
    void stockMovesByExactThousandths();
    void refusedStockFiguresStoreNothing_data();
    void refusedStockFiguresStoreNothing();

private:
    double figure(const QString &user, const QString &path, const QString &key);
    QJsonObject doctorRow(const QString &phone);
    QJsonObject jobRow(const QString &phone, const QString &jobId);
    HttpAnswer post(const QString &user, const QString &path, const QJsonObject &body);
    QJsonValue reading(const QString &user, const QString &path, const QString &spec);
    LabFixture lab_;
};

void TestLabMoney::initTestCase()
{
    QVERIFY(lab_.ok());
}

// Reads one number from a page as the given user. On a status other than 200 it returns -1e18, far
// outside real sums, so a failed read is not mistaken for a zero balance.
double TestLabMoney::figure(const QString &user, const QString &path, const QString &key)
{
    const HttpAnswer a = lab_.http->get(path, lab_.token(user));
    if (a.status != 200)
        return -1e18;
    return at(a.json, key).toDouble();
}

HttpAnswer TestLabMoney::post(const QString &user, const QString &path, const QJsonObject &body)
{
    return lab_.http->post(path, body, lab_.token(user));
}

// Asks as the admin whichever doctor is wanted. An empty object means that no doctor has this
// phone.
QJsonObject TestLabMoney::doctorRow(const QString &phone)
{
    for (const QJsonValue &d : lab_.http->get(QStringLiteral("/admin/doctors"), lab_.token(demo::admin)).json.value(QStringLiteral("doctors")).toArray())
        if (d.toObject().value(QStringLiteral("telefon")).toString() == phone)
            return d.toObject();
    return {};
}

// The list holds unpaid jobs, so an empty object also tells that a job has been paid off.
QJsonObject TestLabMoney::jobRow(const QString &phone, const QString &jobId)
{
    const HttpAnswer a = lab_.http->get(QStringLiteral("/admin/doctors/%1/debt_jobs").arg(phone), lab_.token(demo::admin));
    for (const QJsonValue &j : a.json.value(QStringLiteral("jobs")).toArray())
        if (j.toObject().value(QStringLiteral("job_id")).toString() == jobId)
            return j.toObject();
    return {};
}

void TestLabMoney::paymentLowersTheDebtOnEveryPage()
{
    const QString phone = demo::doctor2;
    const QString job = QStringLiteral("Z-1014"); // ready, unpaid
    // The order matters below: 0, 1, 3 and 5 are the doctor's whole debt on four pages, 2 is the
    // job's own debt, 4 the part for ready work, and 6 and 7 the debt of all doctors.
    const auto figures = [&] {
        return QList<double>{
            doctorRow(phone).value(QStringLiteral("qarz")).toDouble(),
            figure(demo::admin, QStringLiteral("/admin/doctors/%1/debt_jobs").arg(phone), QStringLiteral("total_debt")),
            jobRow(phone, job).value(QStringLiteral("qarz")).toDouble(),
            figure(phone, QStringLiteral("/finance"), QStringLiteral("debt.total")),
            figure(phone, QStringLiteral("/finance"), QStringLiteral("debt.ready")),
            figure(phone, QStringLiteral("/dashboard"), QStringLiteral("debt.total")),
            figure(demo::admin, QStringLiteral("/finance"), QStringLiteral("total_debt")),
            figure(demo::admin, QStringLiteral("/dashboard"), QStringLiteral("total_debt")),
        };
    };
    // These figures all rise with a payment made today in "naqd"; a payment of another kind would
    // leave kassa.naqd as it was.
    const auto income = [&] {
        return QList<double>{
            figure(demo::admin, QStringLiteral("/finance"), QStringLiteral("month_income")),
            figure(demo::admin, QStringLiteral("/dashboard"), QStringLiteral("month_income")),
            figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.naqd")),
            figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.jami")),
            figure(demo::admin, QStringLiteral("/admin/finance/summary?period=today"), QStringLiteral("cashflow.kirim")),
            figure(demo::admin, QStringLiteral("/admin/reports?period=today"), QStringLiteral("summary.total_paid")),
        };
    };
    const QList<double> debtBefore = figures();
    const QList<double> incomeBefore = income();
    // The pages must agree before the payment as well; otherwise equal differences would prove
    // little. QCOMPARE takes doubles as equal within about one part in 10^12, so one so'm still
    // shows in sums below that size.
    QCOMPARE(debtBefore[0], debtBefore[1]);
    QCOMPARE(debtBefore[1], debtBefore[3]);
    QCOMPARE(debtBefore[3], debtBefore[5]);
    QCOMPARE(debtBefore[6], debtBefore[7]);
    QCOMPARE(incomeBefore[0], incomeBefore[1]);

    const HttpAnswer paid = post(demo::admin, QStringLiteral("/orders/%1/payment").arg(lab_.orderId(job)),
                                 {{QStringLiteral("summa"), 100000.0}, {QStringLiteral("turi"), QStringLiteral("naqd")}});
    QCOMPARE(paid.status, 200);
    QCOMPARE(paid.json.value(QStringLiteral("paid")).toDouble(), 100000.0);
    // The job owes at least the sum sent, so nothing is left over.
    QCOMPARE(paid.json.value(QStringLiteral("remainder")).toDouble(), 0.0);
    QCOMPARE(paid.json.value(QStringLiteral("notified")).toBool(), true);

    const QList<double> debtAfter = figures();
    // The job is ready, so its payment lowers the ready part by the same amount as the totals, and
    // one difference fits the whole list.
    for (int i = 0; i < debtAfter.size(); ++i)
        QCOMPARE(debtAfter[i], debtBefore[i] - 100000);
    const QList<double> incomeAfter = income();
    for (int i = 0; i < incomeAfter.size(); ++i)
        QCOMPARE(incomeAfter[i], incomeBefore[i] + 100000);
    // The payment is listed for the doctor and on the finance panel.
    QCOMPARE(at(lab_.http->get(QStringLiteral("/finance"), lab_.token(phone)).json, QStringLiteral("payments.0.job_id")).toString(), job);
    // The payment just made is expected first, so the list runs from the newest.
    QCOMPARE(at(lab_.http->get(QStringLiteral("/admin/finance/summary?period=today"), lab_.token(demo::admin)).json,
                QStringLiteral("payments.0.summa")).toDouble(), 100000.0);
}

// Sends 20,000 more than the job owes. With a debt of 150,000 the request would carry 170,000, of
// which 150,000 is taken and 20,000 is reported back as the remainder.
void TestLabMoney::paymentTakesAtMostTheJobsDebt()
{
    const QString job = QStringLiteral("Z-1015"); // ready, partly paid
    const qint64 id = lab_.orderId(job);
    const double debt = jobRow(demo::dual, job).value(QStringLiteral("qarz")).toDouble();
    // With no debt the rest of the test would have nothing to cap.
    QVERIFY(debt > 0);
    const double karta = figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.karta"));
    const HttpAnswer paid = post(demo::admin, QStringLiteral("/orders/%1/payment").arg(id),
                                 {{QStringLiteral("summa"), debt + 20000.0}, {QStringLiteral("turi"), QStringLiteral("karta")}});
    QCOMPARE(paid.status, 200);
    QCOMPARE(paid.json.value(QStringLiteral("paid")).toDouble(), debt);
    QCOMPARE(paid.json.value(QStringLiteral("remainder")).toDouble(), 20000.0);
    // The desk grows by what was taken, not by what was sent.
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.karta")), karta + debt);
    QVERIFY(jobRow(demo::dual, job).isEmpty()); // no longer an unpaid job
    // Nothing left to pay; a cancelled order takes no payment.
    QCOMPARE(post(demo::admin, QStringLiteral("/orders/%1/payment").arg(id),
                  {{QStringLiteral("summa"), 5.0}, {QStringLiteral("turi"), QStringLiteral("naqd")}}).status, 400);
    // A cancelled order is refused with 409, a state conflict, while a job already paid off gives
    // 400.
    QCOMPARE(post(demo::admin, QStringLiteral("/orders/%1/payment").arg(lab_.orderId(QStringLiteral("Z-1017"))),
                  {{QStringLiteral("summa"), 5.0}, {QStringLiteral("turi"), QStringLiteral("naqd")}}).status, 409);
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.karta")), karta + debt);
}

// Runs the kinds of desk operation in a row against one set of starting figures, so the expected
// values add up as the test goes on.
void TestLabMoney::cashDeskOperations()
{
    const QString summary = QStringLiteral("/admin/finance/summary?period=today");
    const auto kassa = [&](const char *key) { return figure(demo::admin, summary, QStringLiteral("kassa.") + QLatin1String(key)); };
    const auto flow = [&](const char *key) { return figure(demo::admin, summary, QStringLiteral("cashflow.") + QLatin1String(key)); };
    // The fields are all sent whatever the kind, and those that do not apply must be ignored. The
    // transfer below carries "karta" and "minus" but follows its direction; the corrections carry
    // a direction but follow usul and yon.
    const auto op = [&](const char *tur, const QString &summa, const char *usul, const char *yon, const char *direction) {
        return post(demo::admin, QStringLiteral("/admin/finance/kassa_op"),
                    {{QStringLiteral("tur"), QLatin1String(tur)}, {QStringLiteral("summa"), summa},
                     {QStringLiteral("usul"), QLatin1String(usul)}, {QStringLiteral("yon"), QLatin1String(yon)},
                     {QStringLiteral("direction"), QLatin1String(direction)}, {QStringLiteral("izoh"), QStringLiteral("sinov")}});
    };
    const double naqd = kassa("naqd"), karta = kassa("karta"), kirim = flow("kirim"), chiqim = flow("chiqim");

    // More than the cash held cannot move.
    QCOMPARE(op("transfer", QString::number(qint64(naqd) + 1), "naqd", "plus", "naqd_karta").status, 400);
    QCOMPARE(kassa("naqd"), naqd);
    // A transfer moves money between methods but is neither income nor spending.
    QCOMPARE(op("transfer", QStringLiteral(" 100000 "), "karta", "minus", "naqd_karta").status, 200);
    QCOMPARE(kassa("naqd"), naqd - 100000);
    QCOMPARE(kassa("karta"), karta + 100000);
    QCOMPARE(flow("kirim"), kirim);
    QCOMPARE(flow("chiqim"), chiqim);
    QCOMPARE(op("adjust", QStringLiteral("5000"), "naqd", "minus", "karta_naqd").status, 200);
    // 100,000 from the transfer and 5,000 from the correction.
    QCOMPARE(kassa("naqd"), naqd - 105000);
    QCOMPARE(flow("chiqim"), chiqim + 5000);
    QCOMPARE(op("adjust", QStringLiteral("7000"), "karta", "plus", "naqd_karta").status, 200);
    // A correction upwards counts as income and one downwards as spending, unlike the transfer.
    QCOMPARE(flow("kirim"), kirim + 7000);
    // An opening balance adds to the desk without counting as income.
    QCOMPARE(op("opening", QStringLiteral("1000000"), "karta", "plus", "naqd_karta").status, 200);
    // The transfer, the correction and the opening balance together.
    QCOMPARE(kassa("karta"), karta + 100000 + 7000 + 1000000);
    QCOMPARE(flow("kirim"), kirim + 7000);
    QCOMPARE(kassa("jami"), kassa("naqd") + kassa("karta"));
    // An empty text, zero, a negative number and a word are each refused with 400.
    for (const QString &summa : {QString(), QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("ko'p")})
        QCOMPARE(op("adjust", summa, "naqd", "plus", "naqd_karta").status, 400);
}

// Covers the right to withdraw first, then the limit, then the effect on the figures.
void TestLabMoney::withdrawalNeedsTheMoney()
{
    const QString summary = QStringLiteral("/admin/finance/summary?period=today");
    const double naqd = figure(demo::super, summary, QStringLiteral("kassa.naqd"));
    const double drawn = figure(demo::super, summary, QStringLiteral("owner_draw"));
    const auto withdraw = [&](const QString &user, const QString &summa) {
        return post(user, QStringLiteral("/admin/finance/withdraw"),
                    {{QStringLiteral("summa"), summa}, {QStringLiteral("usul"), QStringLiteral("naqd")},
                     {QStringLiteral("izoh"), QStringLiteral("ulush")}}).status;
    };
    // The sum is small enough to be covered, so 403 comes from the user's role and not from the
    // balance.
    QCOMPARE(withdraw(demo::admin, QStringLiteral("1000")), 403);
    // The right user, but one so'm more than the desk holds.
    QCOMPARE(withdraw(demo::super, QString::number(qint64(naqd) + 1)), 400);
    QCOMPARE(withdraw(demo::super, QStringLiteral("200000")), 200);
    QCOMPARE(figure(demo::super, summary, QStringLiteral("kassa.naqd")), naqd - 200000);
    // What the owner takes has a figure of its own beside the desk's balance.
    QCOMPARE(figure(demo::super, summary, QStringLiteral("owner_draw")), drawn + 200000);
    QCOMPARE(at(lab_.http->get(summary, lab_.token(demo::super)).json, QStringLiteral("withdrawals.0.izoh")).toString(), QStringLiteral("ulush"));
}

// One expense must show in five figures on two pages, and deleting it must bring the total and the
// desk balance back.
void TestLabMoney::expensesMoveTheCashDesk()
{
    const QString page = QStringLiteral("/admin/expenses?period=today");
    const QString summary = QStringLiteral("/admin/finance/summary?period=today");
    const double total = figure(demo::admin, page, QStringLiteral("total"));
    const double count = figure(demo::admin, page, QStringLiteral("count"));
    const double karta = figure(demo::admin, summary, QStringLiteral("kassa.karta"));
    const double spent = figure(demo::admin, summary, QStringLiteral("expense.jami"));
    const double net = figure(demo::admin, summary, QStringLiteral("pnl.net"));
    // The category is taken from the page, so the test does not depend on a fixed id.
    const qint64 category = at(lab_.http->get(page, lab_.token(demo::admin)).json, QStringLiteral("categories.0.id")).toInteger();
    const auto add = [&](const QJsonValue &supplier) {
        return post(demo::admin, QStringLiteral("/admin/expenses"),
                    {{QStringLiteral("category_id"), category}, {QStringLiteral("summa"), QStringLiteral("250000")},
                     {QStringLiteral("to_lov_turi"), QStringLiteral("karta")}, {QStringLiteral("supplier_id"), supplier},
                     {QStringLiteral("izoh"), QStringLiteral("Sinov harajat")}});
    };
    // The unknown supplier is refused before anything is stored; the totals below would otherwise
    // be too high by a second 250,000.
    QCOMPARE(add(999).status, 404);
    const HttpAnswer added = add(QJsonValue::Null);
    QCOMPARE(added.status, 200);
    QCOMPARE(figure(demo::admin, page, QStringLiteral("total")), total + 250000);
    QCOMPARE(figure(demo::admin, page, QStringLiteral("count")), count + 1);
    QCOMPARE(figure(demo::admin, summary, QStringLiteral("kassa.karta")), karta - 250000);
    QCOMPARE(figure(demo::admin, summary, QStringLiteral("expense.jami")), spent + 250000);
    QCOMPARE(figure(demo::admin, summary, QStringLiteral("pnl.net")), net - 250000);
    QCOMPARE(at(lab_.http->get(page, lab_.token(demo::admin)).json, QStringLiteral("expenses.0.izoh")).toString(), QStringLiteral("Sinov harajat"));

    const qint64 id = added.json.value(QStringLiteral("id")).toInteger();
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/expenses/%1/delete").arg(id), {}).status, 200);
    // The second delete finds nothing, so the money cannot be given back twice.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/expenses/%1/delete").arg(id), {}).status, 404);
    QCOMPARE(figure(demo::admin, page, QStringLiteral("total")), total);
    // Deleting an expense returns its sum to the desk it was paid from.
    QCOMPARE(figure(demo::admin, summary, QStringLiteral("kassa.karta")), karta);
}

void TestLabMoney::recurringExpensesAndCategories()
{
    const QString page = QStringLiteral("/admin/expenses?period=month");
    // Fetches the page on each call, so it shows the state after the latest request.
    const auto recurring = [&] { return lab_.http->get(page, lab_.token(demo::admin)).json.value(QStringLiteral("recurring")).toArray(); };
    const auto add = [&](int day) {
        return post(demo::admin, QStringLiteral("/admin/expenses/recurring"),
                    {{QStringLiteral("category_id"), 1}, {QStringLiteral("summa"), QStringLiteral("300000")},
                     {QStringLiteral("nomi"), QStringLiteral("Qo'riqlash")}, {QStringLiteral("kun"), day}});
    };
    const int before = recurring().size();
    // Days 31 and 0 are refused and 28 is accepted, a day that occurs in each month.
    QCOMPARE(add(31).status, 400);
    QCOMPARE(add(0).status, 400);
    const qint64 id = add(28).json.value(QStringLiteral("id")).toInteger();
    QCOMPARE(recurring().size(), before + 1);
    // Looks the entry up by id, since the shared server has other recurring expenses too. An empty
    // object means it is gone.
    const auto find = [&] {
        for (const QJsonValue &r : recurring())
            if (r.toObject().value(QStringLiteral("id")).toInteger() == id)
                return r.toObject();
        return QJsonObject();
    };
    QCOMPARE(find().value(QStringLiteral("aktiv")).toBool(), true);
    // The toggle has no body: it turns the stored state round, here from active to inactive.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/expenses/recurring/%1/toggle").arg(id), {}).status, 200);
    QCOMPARE(find().value(QStringLiteral("aktiv")).toBool(), false);
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/expenses/recurring/%1/delete").arg(id), {}).status, 200);
    QVERIFY(find().isEmpty());
    // A deleted entry cannot be switched on again.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/expenses/recurring/%1/toggle").arg(id), {}).status, 404);

    const auto category = [&](const QString &name, const QString &kind) {
        return post(demo::admin, QStringLiteral("/admin/expenses/categories"), {{QStringLiteral("nomi"), name}, {QStringLiteral("turi"), kind}}).status;
    };
    QCOMPARE(category(QStringLiteral("Sug'urta"), QStringLiteral("operatsion")), 200);
    // The name must be unique on its own; another kind does not make it a new category.
    QCOMPARE(category(QStringLiteral("Sug'urta"), QStringLiteral("material")), 409);
    // A name of spaces counts as missing.
    QCOMPARE(category(QStringLiteral("   "), QStringLiteral("material")), 400);
    // The name is free and valid here, so the unknown kind is what gets refused.
    QCOMPARE(category(QStringLiteral("Boshqa tur"), QStringLiteral("maosh")), 400);
}

// Follows one purchase twice, on credit and paid at once. The stock grows in both cases; the
// difference is whether the supplier's balance or the cash desk takes the 150,000.
void TestLabMoney::purchaseOnCreditGoesToTheSupplier()
{
    const QString admin = demo::admin;
    const qint64 supplier = 3; // Implant Parts UZ
    const qint64 material = 2; // Metall vtulka 5.0 mm
    // Gives -1 when the supplier is not listed.
    const auto balance = [&] {
        for (const QJsonValue &s : lab_.http->get(QStringLiteral("/admin/suppliers"), lab_.token(admin)).json.value(QStringLiteral("suppliers")).toArray())
            if (s.toObject().value(QStringLiteral("id")).toInteger() == supplier)
                return s.toObject().value(QStringLiteral("balans")).toDouble();
        return -1.0;
    };
    const auto stock = [&] { return figure(admin, QStringLiteral("/admin/inventory/materials/%1").arg(material), QStringLiteral("material.qoldiq")); };
    // Ten units at 15,000 make the 150,000 expected below.
    const auto purchase = [&](const QJsonValue &from, bool paid) {
        return post(admin, QStringLiteral("/admin/inventory/purchase"),
                    {{QStringLiteral("material_id"), material}, {QStringLiteral("miqdor"), QStringLiteral("10")},
                     {QStringLiteral("birlik_narx"), QStringLiteral("15000")}, {QStringLiteral("supplier_id"), from},
                     {QStringLiteral("is_paid"), paid}});
    };
    const double owed = balance(), held = stock();
    const double totalDebt = figure(admin, QStringLiteral("/admin/suppliers"), QStringLiteral("total_debt"));
    const double naqd = figure(admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.naqd"));
    const double spent = figure(admin, QStringLiteral("/admin/expenses?period=today"), QStringLiteral("total"));

    QCOMPARE(purchase(QJsonValue::Null, false).status, 400); // on credit, but from whom?
    // is_paid must be a real boolean. A text is refused and not read as true or false, since that
    // choice decides where the money is booked.
    QCOMPARE(post(admin, QStringLiteral("/admin/inventory/purchase"),
                  {{QStringLiteral("material_id"), material}, {QStringLiteral("miqdor"), QStringLiteral("1")},
                   {QStringLiteral("birlik_narx"), QStringLiteral("1")}, {QStringLiteral("supplier_id"), supplier},
                   {QStringLiteral("is_paid"), QStringLiteral("yo'q")}}).status, 400);
    // Neither refused purchase has added stock.
    QCOMPARE(stock(), held);

    QCOMPARE(purchase(supplier, false).status, 200);
    QCOMPARE(stock(), held + 10);
    QCOMPARE(balance(), owed + 150000);
    // The supplier's own balance, the total on the suppliers page and the one on the expenses page
    // must move together.
    QCOMPARE(figure(admin, QStringLiteral("/admin/suppliers"), QStringLiteral("total_debt")), totalDebt + 150000);
    QCOMPARE(figure(admin, QStringLiteral("/admin/expenses?period=today"), QStringLiteral("supplier_debt")), totalDebt + 150000);
    // A purchase on credit counts as spending on the day it is made, although no money has left
    // the desk yet.
    QCOMPARE(figure(admin, QStringLiteral("/admin/expenses?period=today"), QStringLiteral("total")), spent + 150000);
    QCOMPARE(figure(admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.naqd")), naqd);
    QCOMPARE(at(lab_.http->get(QStringLiteral("/admin/inventory/materials/%1").arg(material), lab_.token(admin)).json,
                QStringLiteral("movements.0.turi")).toString(), QStringLiteral("kirim"));

    // Paid at once, the purchase leaves the cash desk and the supplier's debt alone.
    QCOMPARE(purchase(supplier, true).status, 200);
    QCOMPARE(balance(), owed + 150000);
    QCOMPARE(figure(admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.naqd")), naqd - 150000);
    // Two purchases of ten units.
    QCOMPARE(stock(), held + 20);
}

// Uses a new supplier for the case without debt and a seeded one for the limit and a real payment.
void TestLabMoney::supplierPaymentsAreBoundByTheDebt()
{
    const HttpAnswer added = post(demo::admin, QStringLiteral("/admin/suppliers"),
                                  {{QStringLiteral("nomi"), QStringLiteral(" Yangi ta'minotchi ")}, {QStringLiteral("telefon"), QString()},
                                   {QStringLiteral("izoh"), QString()}});
    QCOMPARE(added.status, 200);
    const qint64 fresh = added.json.value(QStringLiteral("id")).toInteger();
    const auto pay = [&](qint64 id, const QString &summa) {
        return post(demo::admin, QStringLiteral("/admin/suppliers/%1/pay").arg(id),
                    {{QStringLiteral("summa"), summa}, {QStringLiteral("to_lov_turi"), QStringLiteral("naqd")}});
    };
    // A supplier that exists but is owed nothing gives 400; one that does not exist gives 404.
    QCOMPARE(pay(fresh, QStringLiteral("1000")).status, 400); // owes nothing
    QCOMPARE(pay(999, QStringLiteral("1000")).status, 404);
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/suppliers"), {{QStringLiteral("nomi"), QStringLiteral("  ")}}).status, 400);

    const qint64 resin = 2; // SLA Resin Pro, in debt
    const double total = figure(demo::admin, QStringLiteral("/admin/suppliers"), QStringLiteral("total_debt"));
    const double naqd = figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.naqd"));
    // One more than all suppliers are owed together, so it is above this supplier's debt whatever
    // share of the total that is.
    QCOMPARE(pay(resin, QString::number(qint64(total) + 1)).status, 400);
    QCOMPARE(pay(resin, QStringLiteral("50000")).status, 200);
    // Paying lowers the debt and the desk by the same sum.
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/suppliers"), QStringLiteral("total_debt")), total - 50000);
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/finance/summary?period=all"), QStringLiteral("kassa.naqd")), naqd - 50000);
}

void TestLabMoney::consumptionAndLowStock()
{
    // Counts low materials from the list by the rule the summary should follow: a minimum above
    // zero and a stock at or below it. A material with a minimum of zero does not count, even when
    // it has run out.
    const auto low = [&] {
        int count = 0;
        for (const QJsonValue &m : lab_.http->get(QStringLiteral("/admin/inventory"), lab_.token(demo::admin)).json.value(QStringLiteral("materials")).toArray()) {
            const double min = m.toObject().value(QStringLiteral("min_qoldiq")).toDouble();
            count += min > 0 && m.toObject().value(QStringLiteral("qoldiq")).toDouble() <= min ? 1 : 0;
        }
        return count;
    };
    const double reported = figure(demo::admin, QStringLiteral("/admin/inventory"), QStringLiteral("summary.low_stock_cnt"));
    QCOMPARE(double(low()), reported);
    // With no low material in the seed data the comparison above would hold for a server that
    // reports 0 throughout.
    QVERIFY(reported >= 1);

    const qint64 gloves = 5; // 400 pieces, warning at 100
    const auto consume = [&](const QString &amount) {
        return post(demo::admin, QStringLiteral("/admin/inventory/consume"),
                    {{QStringLiteral("material_id"), gloves}, {QStringLiteral("miqdor"), amount}}).status;
    };
    // One piece more than there is.
    QCOMPARE(consume(QStringLiteral("401")), 400);
    QCOMPARE(consume(QStringLiteral("0")), 400);
    // Leaves 100, exactly the warning level. The count must go up by one, which shows that being
    // at the minimum already counts as low.
    QCOMPARE(consume(QStringLiteral("300")), 200);
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/inventory/materials/%1").arg(gloves), QStringLiteral("material.qoldiq")), 100.0);
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/inventory"), QStringLiteral("summary.low_stock_cnt")), reported + 1);
    QCOMPARE(double(low()), reported + 1);

    // The unit and the minimum vary; the other fields stay valid, so a refusal comes from one of
    // these two.
    const auto material = [&](const QJsonValue &unit, const QJsonValue &minimum) {
        return post(demo::admin, QStringLiteral("/admin/inventory/materials"),
                    {{QStringLiteral("nomi"), QStringLiteral("Yangi material")}, {QStringLiteral("birlik"), unit},
                     {QStringLiteral("kategoriya"), QStringLiteral("")}, {QStringLiteral("min_qoldiq"), minimum}}).status;
    };
    QCOMPARE(material(QStringLiteral("tonna"), QStringLiteral("0")), 400);
    QCOMPARE(material(QStringLiteral("gr"), QStringLiteral("ko'p")), 400);
    // A blank minimum is accepted, while a word is refused.
    QCOMPARE(material(QStringLiteral("gr"), QStringLiteral("")), 200);
    // A minimum may have decimals.
    QCOMPARE(material(QStringLiteral("ml"), QStringLiteral("2.5")), 200);
}

void TestLabMoney::reportsAddUp_data()
{
    QTest::addColumn<QString>("period");
    // The period is also the row's name, so a failure tells which one it was.
    for (const char *p : {"today", "week", "month", "lastmonth", "year", "all"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

// Adds up the report's lists and compares them with its own summary, then with the finance pages.
void TestLabMoney::reportsAddUp()
{
    QFETCH(QString, period);
    const QJsonObject r = lab_.http->get(QStringLiteral("/admin/reports?period=") + period, lab_.token(demo::admin)).json;
    double byService = 0, jobs = 0, daily = 0;
    for (const QJsonValue &s : r.value(QStringLiteral("services")).toArray()) {
        byService += s.toObject().value(QStringLiteral("total")).toDouble();
        jobs += s.toObject().value(QStringLiteral("qty")).toDouble();
    }
    for (const QJsonValue &d : r.value(QStringLiteral("daily")).toArray())
        daily += d.toObject().value(QStringLiteral("rev")).toDouble();
    // The total over services, the number of jobs and the daily receipts each have their own line
    // in the summary, so each list is checked by itself.
    QCOMPARE(byService, at(r, QStringLiteral("summary.total_revenue")).toDouble());
    QCOMPARE(jobs, at(r, QStringLiteral("summary.total_jobs")).toDouble());
    QCOMPARE(daily, at(r, QStringLiteral("summary.total_paid")).toDouble());
    // Holds over all time only. In a shorter period a payment may belong to an order from before
    // it, so revenue less debt need not equal what was paid.
    if (period == QLatin1String("all"))
        QCOMPARE(at(r, QStringLiteral("summary.total_revenue")).toDouble() - at(r, QStringLiteral("summary.total_debt")).toDouble(),
                 daily);
    // The report's month and the month shown on the finance page must cover the same days.
    if (period == QLatin1String("month"))
        QCOMPARE(daily, figure(demo::admin, QStringLiteral("/finance"), QStringLiteral("month_income")));
    // The period's revenue is one figure on the reports and the finance panel.
    QCOMPARE(at(r, QStringLiteral("summary.total_revenue")).toDouble(),
             figure(demo::admin, QStringLiteral("/admin/finance/summary?period=") + period, QStringLiteral("pnl.revenue")));
}

// Two paths with eight texts each make sixteen rows. "12.5" is refused for its fraction, "5 000
// so'm" for the words after the number.
void TestLabMoney::refusedCashMovesStoreNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("summa");
    // Both endpoints go through the same list, so they must read amounts by the same rules.
    for (const char *path : {"/admin/finance/kassa_op", "/admin/finance/withdraw"})
        for (const char *summa : {"", "   ", "0", "-5", "ko'p", "12.5", "5 000 so'm", "--1"})
            QTest::addRow("%s %s", path, summa) << QString::fromLatin1(path) << QString::fromUtf8(summa);
}

void TestLabMoney::refusedCashMovesStoreNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, summa);
    const QString all = QStringLiteral("/admin/finance/summary?period=all");
    // Reads one answer for all five values, so they belong to the same moment. The number of
    // withdrawals is included because a stored row could leave the sums alike.
    const auto state = [&] {
        const QJsonObject a = lab_.http->get(all, lab_.token(demo::super)).json;
        return QList<double>{at(a, QStringLiteral("kassa.naqd")).toDouble(), at(a, QStringLiteral("kassa.karta")).toDouble(),
                             at(a, QStringLiteral("owner_draw")).toDouble(), at(a, QStringLiteral("cashflow.kirim")).toDouble(),
                             double(a.value(QStringLiteral("withdrawals")).toArray().size())};
    };
    const QList<double> before = state();
    // One body serves both paths; the withdrawal simply gets fields it does not need. It is sent
    // by the user who may withdraw, so the answer is about the amount and not about rights.
    const HttpAnswer refused = post(demo::super, path,
                                    {{QStringLiteral("tur"), QStringLiteral("adjust")}, {QStringLiteral("summa"), summa},
                                     {QStringLiteral("usul"), QStringLiteral("naqd")}, {QStringLiteral("yon"), QStringLiteral("plus")},
                                     {QStringLiteral("direction"), QStringLiteral("naqd_karta")}, {QStringLiteral("izoh"), QString()}});
    QCOMPARE(refused.status, 400);
    const QString error = refused.json.value(QStringLiteral("error")).toString();
    QVERIFY2(error.contains(QStringLiteral("umma")), qPrintable(error)); // "Summa ..." or "\"summa\" ..."
    QCOMPARE(state(), before);
}
// Checks the same sums on a far larger set of data, and needs its own server because the shared
// one holds the plain demo.
void TestLabMoney::aYearOfBusinessAddsUp()
{
    // Declared before the server that uses it, so it is destroyed after it and the files stay in
    // place while the server runs.
    QTemporaryDir dir;
    LabServer year(dir.path());
    // Seeded before start(), so the first request already sees the whole year.
    year.seedDemoYear();
    QVERIFY(year.start());
    LabClient http(year.siteUrl());
    const QString admin = year.issueToken(demo::admin, QString());
    for (const char *period : {"year", "all"}) {
        const QJsonObject r = http.get(QStringLiteral("/admin/reports?period=") + QLatin1String(period), admin).json;
        const QJsonObject f = http.get(QStringLiteral("/admin/finance/summary?period=") + QLatin1String(period), admin).json;
        double daily = 0;
        for (const QJsonValue &d : r.value(QStringLiteral("daily")).toArray())
            daily += d.toObject().value(QStringLiteral("rev")).toDouble();
        QCOMPARE(daily, at(r, QStringLiteral("summary.total_paid")).toDouble());
        QCOMPARE(at(r, QStringLiteral("summary.total_revenue")).toDouble(), at(f, QStringLiteral("pnl.revenue")).toDouble());
        // The desk's total must be the sum of its two methods.
        QCOMPARE(at(f, QStringLiteral("kassa.jami")).toDouble(),
                 at(f, QStringLiteral("kassa.naqd")).toDouble() + at(f, QStringLiteral("kassa.karta")).toDouble());
    }
    const QJsonObject all = http.get(QStringLiteral("/admin/reports?period=all"), admin).json;
    // Makes sure that the year was really seeded; the equalities above would hold for empty
    // reports too.
    QVERIFY(at(all, QStringLiteral("summary.total_jobs")).toDouble() >= 1500);
    // Every order of the year is paid in full: the open debt is the plain demo's own.
    QTemporaryDir plainDir;
    // A second server with the plain demo gives the debt to expect, so no figure has to be written
    // here.
    LabServer plain(plainDir.path());
    plain.seedDemo();
    QVERIFY(plain.start());
    const QJsonObject demoAll = LabClient(plain.siteUrl()).get(QStringLiteral("/admin/reports?period=all"),
                                                               plain.issueToken(demo::admin, QString())).json;
    QCOMPARE(at(all, QStringLiteral("summary.total_debt")).toDouble(), at(demoAll, QStringLiteral("summary.total_debt")).toDouble());
}

// A figure of an answer: "a.b" by path, "list[].key" as the sum over the list, and
// "list[field=value].key" from the item whose field has that text (undefined when none).
QJsonValue TestLabMoney::reading(const QString &user, const QString &path, const QString &spec)
{
    const QJsonObject answer = lab_.http->get(path, lab_.token(user)).json;
    // The groups are the list, the field, its text and the key. "recurring[].summa" leaves the
    // field empty and asks for the sum; "products[nomi=Aniq mahsulot].narx" picks one item. The
    // text may hold spaces and apostrophes but no closing bracket. Static, so the pattern is
    // compiled once.
    static const QRegularExpression listed(QStringLiteral("^(\\w+)\\[(?:(\\w+)=([^\\]]*))?\\]\\.(\\w+)$"));
    const QRegularExpressionMatch m = listed.match(spec);
    // Anything without brackets is a dotted path into the answer.
    if (!m.hasMatch())
        return at(answer, spec);
    const QJsonArray items = answer.value(m.captured(1)).toArray();
    // Adds whole numbers, so no rounding can hide a difference of one so'm. An empty list gives 0.
    if (m.captured(2).isEmpty()) {
        qint64 sum = 0;
        for (const QJsonValue &item : items)
            sum += item.toObject().value(m.captured(4)).toInteger();
        return sum;
    }
    // The field is compared as text. A number has no text in QJsonValue, so an item cannot be
    // found by a numeric id here.
    for (const QJsonValue &item : items)
        if (item.toObject().value(m.captured(2)).toString() == m.captured(3))
            return item.toObject().value(m.captured(4));
    // Undefined and not zero, so that "no such item" differs from an item priced at 0.
    return QJsonValue(QJsonValue::Undefined);
}

void TestLabMoney::typedAmountsAreStoredExactlyOrRefused_data()
{
    // Each money-taking endpoint: who sends, where, the body without the amount, the
    // amount's key; then where the stored figure is read and how it moves with a whole
    // 150 000 ("delta" = by that much; 0 = it becomes exactly what was sent).
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("readPath");
    QTest::addColumn<QString>("readSpec");
    QTest::addColumn<qint64>("delta");
    const QString summary = QStringLiteral("/admin/finance/summary?period=all");
    const QString expenses = QStringLiteral("/admin/expenses?period=all");
    const QJsonValue none = QJsonValue::Null;
    // The order can be looked up here because Qt calls initTestCase() before the data functions,
    // so the server is already running.
    QTest::newRow("doctor payment") << demo::admin << QStringLiteral("/orders/%1/payment").arg(lab_.orderId(QStringLiteral("Z-1001")))
                                    << QJsonObject{{QStringLiteral("turi"), QStringLiteral("naqd")}} << QStringLiteral("summa")
                                    << summary << QStringLiteral("kassa.naqd") << qint64(150000);
    // Moves kassa.karta, while most other rows move kassa.naqd.
    QTest::newRow("cash desk opening") << demo::admin << QStringLiteral("/admin/finance/kassa_op")
                                       << QJsonObject{{QStringLiteral("tur"), QStringLiteral("opening")}, {QStringLiteral("usul"), QStringLiteral("karta")},
                                                      {QStringLiteral("yon"), QStringLiteral("plus")}, {QStringLiteral("direction"), QStringLiteral("naqd_karta")}}
                                       << QStringLiteral("summa") << summary << QStringLiteral("kassa.karta") << qint64(150000);
    // A correction downwards, so the expected change is negative.
    QTest::newRow("cash desk correction") << demo::admin << QStringLiteral("/admin/finance/kassa_op")
                                          << QJsonObject{{QStringLiteral("tur"), QStringLiteral("adjust")}, {QStringLiteral("usul"), QStringLiteral("naqd")},
                                                         {QStringLiteral("yon"), QStringLiteral("minus")}, {QStringLiteral("direction"), QStringLiteral("naqd_karta")}}
                                          << QStringLiteral("summa") << summary << QStringLiteral("kassa.naqd") << qint64(-150000);
    QTest::newRow("withdrawal") << demo::super << QStringLiteral("/admin/finance/withdraw")
                                << QJsonObject{{QStringLiteral("usul"), QStringLiteral("naqd")}} << QStringLiteral("summa")
                                << summary << QStringLiteral("kassa.naqd") << qint64(-150000);
    QTest::newRow("expense") << demo::admin << QStringLiteral("/admin/expenses")
                             << QJsonObject{{QStringLiteral("category_id"), 1}, {QStringLiteral("to_lov_turi"), QStringLiteral("naqd")},
                                            {QStringLiteral("supplier_id"), none}, {QStringLiteral("izoh"), QStringLiteral("aniq")}}
                             << QStringLiteral("summa") << expenses << QStringLiteral("total") << qint64(150000);
    // A recurring expense is a plan and not yet spending, so the sum over the plans is read
    // instead of the page's total.
    QTest::newRow("recurring expense") << demo::admin << QStringLiteral("/admin/expenses/recurring")
                                       << QJsonObject{{QStringLiteral("category_id"), 1}, {QStringLiteral("nomi"), QStringLiteral("Qo'riqlash")},
                                                      {QStringLiteral("kun"), 5}}
                                       << QStringLiteral("summa") << expenses << QStringLiteral("recurring[].summa") << qint64(150000);
    // The seeded supplier must still owe at least 150,000 when this row runs.
    QTest::newRow("supplier payment") << demo::admin << QStringLiteral("/admin/suppliers/2/pay")
                                      << QJsonObject{{QStringLiteral("to_lov_turi"), QStringLiteral("naqd")}} << QStringLiteral("summa")
                                      << QStringLiteral("/admin/suppliers") << QStringLiteral("total_debt") << qint64(-150000);
    // The quantity is 1, so the purchase total equals the unit price under test.
    QTest::newRow("purchase unit price") << demo::admin << QStringLiteral("/admin/inventory/purchase")
                                         << QJsonObject{{QStringLiteral("material_id"), 6}, {QStringLiteral("miqdor"), QStringLiteral("1")},
                                                        {QStringLiteral("supplier_id"), none}, {QStringLiteral("is_paid"), true}}
                                         << QStringLiteral("birlik_narx") << expenses << QStringLiteral("total") << qint64(150000);
    // A price is replaced and not added to, hence the delta of 0.
    QTest::newRow("service price") << demo::admin << QStringLiteral("/admin/services/price")
                                   << QJsonObject{{QStringLiteral("nomi"), QStringLiteral("Vtulka o'rnatish")}, {QStringLiteral("sabab"), QString()}}
                                   << QStringLiteral("narx") << QStringLiteral("/admin/services")
                                   << QStringLiteral("services[nomi=Vtulka o'rnatish].narx") << qint64(0);
    QTest::newRow("new service") << demo::admin << QStringLiteral("/admin/services")
                                 << QJsonObject{{QStringLiteral("nomi"), QStringLiteral("Aniq narxli xizmat")}, {QStringLiteral("kategoriya"), QStringLiteral("Boshqa")}}
                                 << QStringLiteral("narx") << QStringLiteral("/admin/services")
                                 << QStringLiteral("services[nomi=Aniq narxli xizmat].narx") << qint64(0);
    // The product does not exist before the accepted request, so its price reads as undefined
    // until then.
    QTest::newRow("new shop product") << demo::admin << QStringLiteral("/shop/products")
                                      << QJsonObject{{QStringLiteral("nomi"), QStringLiteral("Aniq mahsulot")}, {QStringLiteral("tavsif"), QString()},
                                                     {QStringLiteral("narx_usd"), 0}}
                                      << QStringLiteral("narx") << QStringLiteral("/shop/catalog?all=1")
                                      << QStringLiteral("products[nomi=Aniq mahsulot].narx") << qint64(0);
    // An edit with the price alone; the other fields of the product are left out of the body.
    QTest::newRow("shop product price") << demo::admin << QStringLiteral("/shop/products/1") << QJsonObject{}
                                        << QStringLiteral("narx") << QStringLiteral("/shop/catalog?all=1")
                                        << QStringLiteral("products[id=1].narx") << qint64(0);
    QJsonObject worker{{QStringLiteral("role"), QStringLiteral("worker")}, {QStringLiteral("username"), QStringLiteral("stavkali")},
                       {QStringLiteral("password"), QStringLiteral("parol123")}, {QStringLiteral("full_name"), QStringLiteral("Stavkali Ishchi")},
                       {QStringLiteral("telefon"), QString()}, {QStringLiteral("klinika"), QString()},
                       {QStringLiteral("chegirma_percent"), QString()}, {QStringLiteral("telegram_id"), QString()},
                       {QStringLiteral("salary_mode"), true}};
    // The user is created by the accepted request. A refused one must not leave the account behind
    // without its rate, and the undefined reading shows that.
    QTest::newRow("worker's monthly rate") << demo::super << QStringLiteral("/admin/users") << worker << QStringLiteral("oylik_stavka")
                                           << QStringLiteral("/admin/users") << QStringLiteral("users[username=stavkali].oylik_stavka")
                                           << qint64(0);
}

// Runs the same steps for each endpoint: three fractional amounts that must leave the reading as
// it was, then a whole one that must be stored exactly.
void TestLabMoney::typedAmountsAreStoredExactlyOrRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(QString, key);
    QFETCH(QString, readPath);
    QFETCH(QString, readSpec);
    QFETCH(qint64, delta);
    // The product list names products by number only in its ids: match "id" as a number.
    const auto read = [&] {
        // reading() compares fields as text and so cannot match this numeric id; the search is
        // done here by number.
        if (readSpec == QLatin1String("products[id=1].narx")) {
            for (const QJsonValue &p : lab_.http->get(readPath, lab_.token(user)).json.value(QStringLiteral("products")).toArray())
                if (p.toObject().value(QStringLiteral("id")).toInteger() == 1)
                    return p.toObject().value(QStringLiteral("narx"));
            return QJsonValue(QJsonValue::Undefined);
        }
        return reading(user, readPath, readSpec);
    };
    // Undefined for rows that create something. The refused attempts must leave it undefined.
    const QJsonValue before = read();

    // A fraction of a so'm, as text and as a number: refused in Uzbek, nothing stored.
    for (const QJsonValue &fraction : {QJsonValue(QStringLiteral("150000.5")), QJsonValue(150000.5), QJsonValue(QStringLiteral("150000.25"))}) {
        // A fresh copy for each attempt, so only the amount differs between requests.
        QJsonObject sent = body;
        sent.insert(key, fraction);
        const HttpAnswer refused = post(user, path, sent);
        QCOMPARE(refused.status, 400);
        QVERIFY2(refused.error().contains(QStringLiteral("butun so'm")), qPrintable(refused.error()));
        // Read again after each attempt, so a failure points at the fraction that got through.
        QCOMPARE(read(), before);
    }

    // A whole amount is kept as sent, to the so'm.
    QJsonObject sent = body;
    // Sent as a JSON number, while the money tests above mostly send text.
    sent.insert(key, 150000);
    const HttpAnswer stored = post(user, path, sent);
    QVERIFY2(stored.status == 200, qPrintable(stored.error()));
    const QJsonValue after = read();
    // For sums that move, the difference counts: a desk of 900,000 must read 750,000 after a
    // withdrawal. For prices and rates, the new value itself counts.
    if (delta != 0) {
        QCOMPARE(after.toInteger(), before.toInteger() + delta);
    } else if (after.isString()) {
        QCOMPARE(after.toString(), QStringLiteral("150000")); // the user record writes its figures as texts
    } else {
        // Without this a missing value would fail below as a plain 0, with no hint that the item
        // was not found.
        QVERIFY(after.isDouble());
        QCOMPARE(after.toDouble(), 150000.0);
    }
}

// Dollar prices may have up to two decimals, unlike amounts in so'm. The kept value is not used in
// the refused rows.
void TestLabMoney::dollarPricesKeepTheirCents_data()
{
    QTest::addColumn<QJsonValue>("sent");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("kept");
    QTest::newRow("cents as text") << QJsonValue(QStringLiteral("160000.25")) << 200 << 160000.25;
    QTest::newRow("cents as a number") << QJsonValue(12.34) << 200 << 12.34;
    QTest::newRow("one decimal") << QJsonValue(QStringLiteral("15.5")) << 200 << 15.5;
    QTest::newRow("whole dollars") << QJsonValue(45) << 200 << 45.0;
    QTest::newRow("a third decimal") << QJsonValue(QStringLiteral("12.345")) << 400 << 0.0;
    // As a number this has no digits to count, so the server must judge its value, not its
    // spelling.
    QTest::newRow("a third decimal as a number") << QJsonValue(0.005) << 400 << 0.0;
}

void TestLabMoney::dollarPricesKeepTheirCents()
{
    QFETCH(QJsonValue, sent);
    QFETCH(int, status);
    QFETCH(double, kept);
    // The row's name makes the product name unique, since the rows share one server and the
    // product is found again by name.
    const QString name = QStringLiteral("Dollar narxli %1").arg(QString::fromLatin1(QTest::currentDataTag()));
    const HttpAnswer created = post(demo::admin, QStringLiteral("/shop/products"),
                                    {{QStringLiteral("nomi"), name}, {QStringLiteral("narx"), 0}, {QStringLiteral("narx_usd"), sent}});
    QCOMPARE(created.status, status);
    // Read before the status is examined, because a refused product must be missing from the
    // catalogue.
    const QJsonValue usd = reading(demo::admin, QStringLiteral("/shop/catalog?all=1"), QStringLiteral("products[nomi=%1].narx_usd").arg(name));
    if (status != 200) {
        QVERIFY(!created.error().isEmpty());
        QVERIFY(usd.isUndefined());
        // There is no product to edit in the refused rows.
        return;
    }
    QCOMPARE(usd.toDouble(), kept); // the same double the sender's decimal text reads as
    // Edited the same way.
    const qint64 id = created.json.value(QStringLiteral("id")).toInteger();
    // Editing must follow the same rule as creating and must keep the cents too.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/products/%1").arg(id), {{QStringLiteral("narx_usd"), sent}}).status, 200);
    QCOMPARE(reading(demo::admin, QStringLiteral("/shop/catalog?all=1"), QStringLiteral("products[nomi=%1].narx_usd").arg(name)).toDouble(), kept);
}

void TestLabMoney::purchaseWhoseSumIsNotWholeIsRefused()
{
    // Half a unit at 3 so'm would be 1.5 so'm: refused rather than rounded to 2.
    const double expensesBefore = figure(demo::admin, QStringLiteral("/admin/expenses?period=all"), QStringLiteral("total"));
    const HttpAnswer refused = post(demo::admin, QStringLiteral("/admin/inventory/purchase"),
                                    {{QStringLiteral("material_id"), 6}, {QStringLiteral("miqdor"), QStringLiteral("0.5")},
                                     {QStringLiteral("birlik_narx"), QStringLiteral("3")}, {QStringLiteral("supplier_id"), QJsonValue::Null},
                                     {QStringLiteral("is_paid"), true}});
    QCOMPARE(refused.status, 400);
    // The same wording as for a typed fraction, although both typed numbers are valid here and
    // only their product is not whole.
    QVERIFY(refused.error().contains(QStringLiteral("butun so'm")));
    // The refused purchase is not counted as an expense, even in rounded form.
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/expenses?period=all"), QStringLiteral("total")), expensesBefore);
    // Half a unit at 4 so'm is 2 so'm exactly.
    const HttpAnswer bought = post(demo::admin, QStringLiteral("/admin/inventory/purchase"),
                                   {{QStringLiteral("material_id"), 6}, {QStringLiteral("miqdor"), QStringLiteral("0.5")},
                                    {QStringLiteral("birlik_narx"), QStringLiteral("4")}, {QStringLiteral("supplier_id"), QJsonValue::Null},
                                    {QStringLiteral("is_paid"), true}});
    QCOMPARE(bought.status, 200);
    QCOMPARE(bought.json.value(QStringLiteral("summa")).toInteger(), 2);
    // The expected sum is measured from before both requests, so it also shows that the first one
    // added nothing.
    QCOMPARE(figure(demo::admin, QStringLiteral("/admin/expenses?period=all"), QStringLiteral("total")), expensesBefore + 2);
}

// Creates a material of its own, so the stock starts from nothing and the final figure can be
// checked exactly.
void TestLabMoney::stockMovesByExactThousandths()
{
    const HttpAnswer added = post(demo::admin, QStringLiteral("/admin/inventory/materials"),
                                  {{QStringLiteral("nomi"), QStringLiteral("Sim (metr)")}, {QStringLiteral("birlik"), QStringLiteral("metr")},
                                   {QStringLiteral("kategoriya"), QStringLiteral("Sim")}, {QStringLiteral("min_qoldiq"), QStringLiteral("0")}});
    QCOMPARE(added.status, 200);
    const qint64 wire = added.json.value(QStringLiteral("id")).toInteger();
    const QString detail = QStringLiteral("/admin/inventory/materials/%1").arg(wire);
    const auto consume = [&](const QString &amount) {
        return post(demo::admin, QStringLiteral("/admin/inventory/consume"),
                    {{QStringLiteral("material_id"), wire}, {QStringLiteral("miqdor"), amount}});
    };
    // 0.3 at 10 so'm is 3 so'm, so the rule about whole sums does not get in the way.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/inventory/purchase"),
                  {{QStringLiteral("material_id"), wire}, {QStringLiteral("miqdor"), QStringLiteral("0.3")},
                   {QStringLiteral("birlik_narx"), QStringLiteral("10")}, {QStringLiteral("supplier_id"), QJsonValue::Null},
                   {QStringLiteral("is_paid"), true}}).status, 200);
    // 0.3 bought is 0.1 and 0.2 used, to the last thousandth.
    QCOMPARE(consume(QStringLiteral("0.1")).status, 200);
    // With plain doubles 0.3 - 0.1 is 0.19999999999999998, less than 0.2, and this request would
    // be refused. In thousandths it is 300 - 100 - 200 = 0.
    const HttpAnswer last = consume(QStringLiteral("0.2"));
    QVERIFY2(last.status == 200, qPrintable(last.error()));
    // Compared as JSON values, so a tiny remainder would not pass for zero.
    QCOMPARE(at(lab_.http->get(detail, lab_.token(demo::admin)).json, QStringLiteral("material.qoldiq")), QJsonValue(0));
    QCOMPARE(consume(QStringLiteral("0.001")).status, 400); // nothing left
    // The refused request left no trace: the latest movement is still a consumption.
    QCOMPARE(at(lab_.http->get(detail, lab_.token(demo::admin)).json, QStringLiteral("movements.0.turi")).toString(), QStringLiteral("sarf"));
}

// Six bad quantities for each of the two endpoints and three bad prices for the purchase, fifteen
// rows in all.
void TestLabMoney::refusedStockFiguresStoreNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("sent");
    const QString purchase = QStringLiteral("/admin/inventory/purchase");
    const QString consume = QStringLiteral("/admin/inventory/consume");
    for (const QString &path : {purchase, consume}) {
        const QString where = path == purchase ? QStringLiteral("purchase") : QStringLiteral("consume");
        QTest::addRow("%s: zero quantity", qPrintable(where)) << path << QStringLiteral("miqdor") << QJsonValue(QStringLiteral("0"));
        QTest::addRow("%s: negative quantity", qPrintable(where)) << path << QStringLiteral("miqdor") << QJsonValue(QStringLiteral("-5"));
        QTest::addRow("%s: words", qPrintable(where)) << path << QStringLiteral("miqdor") << QJsonValue(QStringLiteral("besh"));
        QTest::addRow("%s: empty", qPrintable(where)) << path << QStringLiteral("miqdor") << QJsonValue(QString());
        // "1e3" would be a valid 1000 to a general number parser; amounts must be written out in
        // digits.
        QTest::addRow("%s: exponent", qPrintable(where)) << path << QStringLiteral("miqdor") << QJsonValue(QStringLiteral("1e3"));
        // Half of the smallest step in which stock is kept; rounding it would store either nothing
        // or twice the amount.
        QTest::addRow("%s: finer than a thousandth", qPrintable(where)) << path << QStringLiteral("miqdor") << QJsonValue(QStringLiteral("0.0005"));
    }
    // A price of zero is refused as well, so stock cannot be bought for nothing.
    QTest::newRow("purchase: free") << purchase << QStringLiteral("birlik_narx") << QJsonValue(QStringLiteral("0"));
    QTest::newRow("purchase: negative price") << purchase << QStringLiteral("birlik_narx") << QJsonValue(QStringLiteral("-15000"));
    QTest::newRow("purchase: price in words") << purchase << QStringLiteral("birlik_narx") << QJsonValue(QStringLiteral("arzon"));
}

void TestLabMoney::refusedStockFiguresStoreNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QJsonValue, sent);
    const qint64 supplier = 3; // Implant Parts UZ
    const qint64 material = 2; // Metall vtulka 5.0 mm
    const QString detail = QStringLiteral("/admin/inventory/materials/%1").arg(material);
    // The date of the latest movement is included, since a movement of zero would leave the stock
    // itself unchanged. Expenses and supplier debt show whether any money was booked.
    const auto state = [&] {
        return QList<QJsonValue>{at(lab_.http->get(detail, lab_.token(demo::admin)).json, QStringLiteral("material.qoldiq")),
                                 at(lab_.http->get(detail, lab_.token(demo::admin)).json, QStringLiteral("movements.0.sana")),
                                 figure(demo::admin, QStringLiteral("/admin/expenses?period=all"), QStringLiteral("total")),
                                 figure(demo::admin, QStringLiteral("/admin/suppliers"), QStringLiteral("total_debt"))};
    };
    const QList<QJsonValue> before = state();
    // Starts from a body that would be accepted, so the one replaced field is the reason for the
    // refusal.
    QJsonObject body{{QStringLiteral("material_id"), material}, {QStringLiteral("miqdor"), QStringLiteral("2")}};
    if (path.endsWith(QLatin1String("purchase"))) {
        body.insert(QStringLiteral("birlik_narx"), QStringLiteral("15000"));
        body.insert(QStringLiteral("supplier_id"), supplier);
        // On credit, so a purchase stored by mistake would also show in the supplier's debt.
        body.insert(QStringLiteral("is_paid"), false);
    }
    // Replaces the valid value under the same key; it must come after the fields above, or they
    // would overwrite it.
    body.insert(key, sent);
    const HttpAnswer refused = post(demo::admin, path, body);
    QCOMPARE(refused.status, 400);
    // The message must come from the check of the figure, not from another refusal that also gives
    // 400.
    QVERIFY2(refused.error().contains(QStringLiteral("bo'lishi")), qPrintable(refused.error()));
    QCOMPARE(state(), before);
}

QTEST_MAIN(TestLabMoney)
#include "test_labserver_money.moc"
