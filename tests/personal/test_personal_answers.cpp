// The personal area's typed answers, decoded from odd answers: missing keys, null,
// wrong types, texts for numbers, lists where objects belong.

#include "screens/personal/personal_answers.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The text must be valid JSON with an object or a list at the top. On a syntax error
// QJsonDocument::fromJson gives a null document, whose object() is empty, so a mistyped row would
// be decoded just like "{}".
QJsonValue parse(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    // The list case is kept apart because object() on a list document gives an empty object, and
    // the "a list, not an object" rows would then test nothing new.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

// Qt Test runs each slot once for every row that the slot of the same name with "_data" adds. The
// decoders are called directly on the parsed value, so no server, session or event loop takes
// part. A new column needs an addColumn, a value in every row in the same order, and a QFETCH of
// the same name and type.
class TestPersonalAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dashboard_data();
    void dashboard();
    void activeOrders_data();
    void activeOrders();
    void finance_data();
    void finance();
    void notification_data();
    void notification();
    void unreadCount_data();
    void unreadCount();
    void session_data();
    void session();
};

// Rows give the answer first and then the expected fields in column order. Most change one key, so
// the other columns show that an odd value in one place leaves the rest at their defaults.
void TestPersonalAnswers::dashboard_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("role");
    // A text, not a number: this count is expected in the form the server sent it, with "0" when
    // it is missing or null.
    QTest::addColumn<QString>("designQueue");
    QTest::addColumn<double>("balance");
    // The decoded debt is an optional. Two columns keep "no debt sent" (false, 0) apart from "a
    // debt whose total is 0" (true, 0).
    QTest::addColumn<bool>("hasDebt");
    QTest::addColumn<double>("debt");
    QTest::addColumn<bool>("hasWeather");
    QTest::addColumn<bool>("hasBanner");
    // The count stored under the key "tayyor", as a double so that it can be compared with the
    // decoded whole number after a cast.
    QTest::addColumn<double>("tayyor");

    QTest::newRow("empty") << parse("{}") << "" << "0" << 0.0 << false << 0.0 << false << false << 0.0;
    QTest::newRow("a list, not an object") << parse("[1, 2]") << "" << "0" << 0.0 << false << 0.0 << false << false << 0.0;
    QTest::newRow("nulls") << parse(R"({"role": null, "design_queue": null, "balance": null, "debt": null, "weather": null,
                                        "greeting": null, "status_counts": null})")
                           << "" << "0" << 0.0 << false << 0.0 << false << false << 0.0;
    // Numbers sent as texts are read as numbers: "1500.5" gives a balance of 1500.5 and "3" a
    // count of 3, while "7" stays the text it was.
    QTest::newRow("numbers as texts") << parse(R"({"role": "worker", "design_queue": "7", "balance": "1500.5",
                                                  "status_counts": {"tayyor": "3"}})")
                                      << "worker" << "7" << 1500.5 << false << 0.0 << false << false << 3.0;
    // Compare with the fraction row below: design_queue keeps 2.5 as "2.5", but a status count of
    // 2.7 is cut to 2.
    QTest::newRow("a count shown as sent") << parse(R"({"design_queue": 2.5})") << "" << "2.5" << 0.0 << false << 0.0 << false
                                           << false << 0.0;
    // A double such as 1e308 has no whole-number form, and casting it straight to an integer is
    // undefined in C++. The status count is expected to fall back to 0, and dashboard() checks
    // that the two other counts can still be added.
    QTest::newRow("counts past any whole number")
        << parse(R"({"status_counts": {"tayyor": 1e308, "pechatda": -1e308}, "my_design": 1e308, "my_print": -1e308})")
        << "" << "0" << 0.0 << false << 0.0 << false << false << 0.0;
    QTest::newRow("a fraction of a count") << parse(R"({"status_counts": {"tayyor": 2.7}})") << "" << "0" << 0.0 << false
                                           << 0.0 << false << false << 2.0;
    QTest::newRow("a text for money") << parse(R"({"balance": "ko'p"})") << "" << "0" << 0.0 << false << 0.0 << false << false << 0.0;
    // An object counts as a debt even without a total, which then reads as 0. A null debt, in the
    // "nulls" row, counts as none.
    QTest::newRow("an empty debt is a debt") << parse(R"({"role": "doctor", "debt": {}})") << "doctor" << "0" << 0.0 << true << 0.0
                                             << false << false << 0.0;
    // A list is not null either, so it too counts as a debt, and its 5 is not taken for the total.
    QTest::newRow("a debt that is a list") << parse(R"({"debt": [5]})") << "" << "0" << 0.0 << true << 0.0 << false << false << 0.0;
    QTest::newRow("debt with a total") << parse(R"({"debt": {"total": -1234}})") << "" << "0" << 0.0 << true << -1234.0 << false
                                       << false << 0.0;
    // Weather is kept when it has a temperature; an emoji alone is not enough.
    QTest::newRow("weather without a temperature") << parse(R"({"weather": {"emoji": "☀️"}})") << "" << "0" << 0.0 << false << 0.0
                                                   << false << false << 0.0;
    QTest::newRow("weather that is a text") << parse(R"({"weather": "issiq"})") << "" << "0" << 0.0 << false << 0.0 << false
                                            << false << 0.0;
    // Zero is a real temperature. A decoder that tested the number for truth, and not the key for
    // presence, would lose the weather on such a day.
    QTest::newRow("weather at zero degrees") << parse(R"({"weather": {"temp": 0}})") << "" << "0" << 0.0 << false << 0.0 << true
                                             << false << 0.0;
    // An empty banner object still counts as a banner, while the null in the next row does not.
    QTest::newRow("an empty banner") << parse(R"({"greeting": {"banner": {}}})") << "" << "0" << 0.0 << false << 0.0 << false
                                     << true << 0.0;
    QTest::newRow("a banner of null") << parse(R"({"greeting": {"banner": null}})") << "" << "0" << 0.0 << false << 0.0 << false
                                      << false << 0.0;
    QTest::newRow("status counts that are a list") << parse(R"({"status_counts": [1, 2]})") << "" << "0" << 0.0 << false << 0.0
                                                   << false << false << 0.0;
}

// Decodes one row's answer and compares field by field. A failed QCOMPARE leaves the function, so
// the first mismatch in this order is the one reported.
void TestPersonalAnswers::dashboard()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, role);
    QFETCH(QString, designQueue);
    QFETCH(double, balance);
    QFETCH(bool, hasDebt);
    QFETCH(double, debt);
    QFETCH(bool, hasWeather);
    QFETCH(bool, hasBanner);
    QFETCH(double, tayyor);
    const DashboardAnswer a = decodeDashboard(answer);
    QCOMPARE(a.role, role);
    QCOMPARE(a.designQueue, designQueue);
    QCOMPARE(a.balance, balance);
    // Presence is compared before the value, because value_or(0) alone gives 0 both for a missing
    // debt and for a debt of nothing.
    QCOMPARE(a.debtTotal.has_value(), hasDebt);
    QCOMPARE(a.debtTotal.value_or(0), debt);
    QCOMPARE(a.weather.has_value(), hasWeather);
    QCOMPARE(a.greeting.hasBanner, hasBanner);
    QCOMPARE(double(a.statusCounts.value(QStringLiteral("tayyor"))), tayyor);
    // Matters for the row with 1e308 and -1e308: the sum must stay far inside the qint64 range, so
    // neither count may come out near its limits. In the other rows both counts are missing.
    QVERIFY(qAbs(a.myDesign + a.myPrint) < qint64(2e16));
    // No row sends a month figure, so this holds the default text in all of them.
    QCOMPARE(a.monthDone, QStringLiteral("0"));
}

void TestPersonalAnswers::activeOrders_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("count");
    // The id is an optional; -1 stands for "no id" in the table and matches value_or(-1) in the
    // test.
    QTest::addColumn<qint64>("firstId"); // -1: none
    QTest::addColumn<QString>("firstTitle");

    QTest::newRow("missing") << parse("{}") << 0 << qint64(-1) << QString();
    // A single object is not taken for a list of one: its id 1 gives no order at all.
    QTest::newRow("an object, not a list") << parse(R"({"active_orders": {"id": 1}})") << 0 << qint64(-1) << QString();
    // The text "12" is accepted as the id 12.
    QTest::newRow("id as text") << parse(R"({"active_orders": [{"id": "12", "order_no": "Z-12", "status": "yangi"}]})") << 1
                                << qint64(12) << "Z-12";
    // An id must be whole. 1.5 is not cut to 1, which could point at another order; the row stays
    // in the list without an id.
    QTest::newRow("id with a fraction") << parse(R"({"active_orders": [{"id": 1.5, "order_no": "Z-1"}]})") << 1 << qint64(-1)
                                        << "Z-1";
    // The 7 still takes a place in the list as a blank order, so the count is 2 and the first
    // entry has neither id nor number.
    QTest::newRow("a number where an object belongs") << parse(R"({"active_orders": [7, {"id": 3}]})") << 2 << qint64(-1)
                                                      << QString();
    // A number is turned into its digits: 1004 becomes "1004".
    QTest::newRow("an order number that is a number") << parse(R"({"active_orders": [{"id": 4, "order_no": 1004}]})") << 1
                                                      << qint64(4) << "1004";
}

void TestPersonalAnswers::activeOrders()
{
    QFETCH(QJsonValue, answer);
    QFETCH(int, count);
    QFETCH(qint64, firstId);
    QFETCH(QString, firstTitle);
    const DashboardAnswer a = decodeDashboard(answer);
    QCOMPARE(a.activeOrders.size(), count);
    // first() must not be called on an empty list, so rows that expect no orders end here.
    if (count == 0)
        return;
    QCOMPARE(a.activeOrders.first().id.value_or(-1), firstId);
    QCOMPARE(a.activeOrders.first().orderNo, firstTitle);
    QCOMPARE(a.activeOrders.first().patientName, QString());
}

// The list columns hold the expected number of entries, and firstQarz and firstDebtor look into
// the first one. Rows without such an entry carry 0.0 and an empty text there.
void TestPersonalAnswers::finance_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("role");
    QTest::addColumn<double>("debtTotal");
    QTest::addColumn<int>("orders");
    QTest::addColumn<double>("firstQarz");
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("debtors");
    QTest::addColumn<QString>("firstDebtor");

    QTest::newRow("empty") << parse("{}") << "" << 0.0 << 0 << 0.0 << 0 << 0 << QString();
    QTest::newRow("nulls") << parse(R"({"role": null, "debt": null, "orders": null, "history": null, "top_debtors": null})") << ""
                           << 0.0 << 0 << 0.0 << 0 << 0 << QString();
    // Only an object can carry the total, so a bare 500 reads as 0. Here the total is a plain
    // number, not an optional as on the dashboard.
    QTest::newRow("debt as a number, not an object") << parse(R"({"role": "doctor", "debt": 500})") << "doctor" << 0.0 << 0 << 0.0
                                                     << 0 << 0 << QString();
    QTest::newRow("amounts as texts") << parse(R"({"debt": {"total": "1200"}, "orders": [{"qarz": "300.5"}]})") << "" << 1200.0
                                      << 1 << 300.5 << 0 << 0 << QString();
    QTest::newRow("lists as objects") << parse(R"({"orders": {"job_id": "Z-1"}, "history": {"summa": 5}})") << "" << 0.0 << 0
                                      << 0.0 << 0 << 0 << QString();
    // Broken entries keep their place: null and 3 give two history entries of amount 0, and the
    // text "Aziz" gives one debtor with an empty name.
    QTest::newRow("rows that are not objects") << parse(R"({"history": [null, 3], "top_debtors": ["Aziz"]})") << "" << 0.0 << 0
                                               << 0.0 << 2 << 1 << QString();
    QTest::newRow("a debtor's name as a number") << parse(R"({"role": "admin", "top_debtors": [{"ism": 42, "qarz": null}]})")
                                                 << "admin" << 0.0 << 0 << 0.0 << 0 << 1 << "42";
}

void TestPersonalAnswers::finance()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, role);
    QFETCH(double, debtTotal);
    QFETCH(int, orders);
    QFETCH(double, firstQarz);
    QFETCH(int, history);
    QFETCH(int, debtors);
    QFETCH(QString, firstDebtor);
    const FinanceAnswer a = decodeFinance(answer);
    QCOMPARE(a.role, role);
    QCOMPARE(a.debtTotal, debtTotal);
    QCOMPARE(a.orders.size(), orders);
    if (orders > 0)
        QCOMPARE(a.orders.first().qarz, firstQarz);
    QCOMPARE(a.history.size(), history);
    // No row puts a usable amount into a history list, so each entry must read 0. The summa of 5
    // above sits in an object where a list belongs and gives no entry.
    for (const PayEntry &entry : a.history)
        QCOMPARE(entry.summa, 0.0);
    QCOMPARE(a.topDebtors.size(), debtors);
    if (debtors > 0) {
        QCOMPARE(a.topDebtors.first().ism, firstDebtor);
        QCOMPARE(a.topDebtors.first().qarz, 0.0);
    }
    // Neither of these two lists is sent by any row; both must come out empty.
    QVERIFY(a.payments.isEmpty());
    QVERIFY(a.recentPayments.isEmpty());
}

void TestPersonalAnswers::notification_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("unread");
    // An int, unlike the qint64 id of an active order, so the rows also cover ids that do not fit.
    QTest::addColumn<int>("orderId"); // -1: opens nothing
    QTest::addColumn<QString>("createdAt");

    QTest::newRow("empty") << parse("{}") << "info" << false << -1 << QString();
    QTest::newRow("a list, not an object") << parse("[]") << "info" << false << -1 << QString();
    QTest::newRow("null kind") << parse(R"({"kind": null})") << "info" << false << -1 << QString();
    // "info" stands in for a missing or null kind, not for one that was sent empty.
    QTest::newRow("an empty kind stays empty") << parse(R"({"kind": ""})") << "" << false << -1 << QString();
    // Unread takes a JSON true and nothing else: neither the text "true" nor the number 1 marks
    // the notification as unread.
    QTest::newRow("unread as text") << parse(R"({"unread": "true"})") << "info" << false << -1 << QString();
    QTest::newRow("unread as 1") << parse(R"({"unread": 1})") << "info" << false << -1 << QString();
    QTest::newRow("order id as text") << parse(R"({"kind": "pdf", "unread": true, "order_id": "15"})") << "pdf" << true << 15
                                      << QString();
    QTest::newRow("order id with a fraction") << parse(R"({"order_id": 15.5})") << "info" << false << -1 << QString();
    // 4294967296 is 2 to the power 32. Cut to 32 bits it would become 0 and look like an order id;
    // it must give no id.
    QTest::newRow("order id past the int range") << parse(R"({"order_id": 4294967296})") << "info" << false << -1 << QString();
    QTest::newRow("order id as an object") << parse(R"({"order_id": {"id": 3}})") << "info" << false << -1 << QString();
    // The number comes out as its plain digits, not in exponent form.
    QTest::newRow("time as a number") << parse(R"({"created_at": 20250304})") << "info" << false << -1 << "20250304";
}

void TestPersonalAnswers::notification()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, kind);
    QFETCH(bool, unread);
    QFETCH(int, orderId);
    QFETCH(QString, createdAt);
    const Notification n = decodeNotification(answer);
    QCOMPARE(n.kind, kind);
    QCOMPARE(n.unread, unread);
    QCOMPARE(n.orderId.value_or(-1), orderId);
    QCOMPARE(n.createdAt, createdAt);
    // No row sends an action, so it stays empty.
    QCOMPARE(n.action, QString());
}

void TestPersonalAnswers::unreadCount_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("missing") << parse("{}") << 0;
    QTest::newRow("null") << parse(R"({"count": null})") << 0;
    // A text is not read here: "5" gives 0, although the dashboard's status counts do accept "3"
    // as 3.
    QTest::newRow("a text") << parse(R"({"count": "5"})") << 0;
    QTest::newRow("a fraction is cut") << parse(R"({"count": 4.9})") << 4;
    // Out of range goes to the nearest int limit, here the largest and in the next row the
    // smallest. The dashboard's status counts give 0 in the same case.
    QTest::newRow("absurdly large") << parse(R"({"count": 1e30})") << std::numeric_limits<int>::max();
    QTest::newRow("absurdly small") << parse(R"({"count": -1e30})") << std::numeric_limits<int>::min();
    QTest::newRow("a list, not an object") << parse("[3]") << 0;
}

void TestPersonalAnswers::unreadCount()
{
    QFETCH(QJsonValue, answer);
    QFETCH(int, count);
    QCOMPARE(decodeUnreadCount(answer), count);
}

void TestPersonalAnswers::session_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lastUsedAt");
    QTest::addColumn<bool>("current");
    QTest::newRow("empty") << parse("{}") << "" << "" << false;
    QTest::newRow("nulls") << parse(R"({"device": null, "last_used_at": null, "current": null})") << "" << "" << false;
    // As with unread above, the text "true" is not a true; the device beside it is still read.
    QTest::newRow("current as text") << parse(R"({"device": "iPhone", "current": "true"})") << "iPhone" << "" << false;
    QTest::newRow("time as a number") << parse(R"({"last_used_at": 1741078800, "current": true})") << "" << "1741078800" << true;
    // The list is not unwrapped: the device inside its first object must not show up.
    QTest::newRow("a list, not an object") << parse(R"([{"device": "iPhone"}])") << "" << "" << false;
}

void TestPersonalAnswers::session()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, device);
    QFETCH(QString, lastUsedAt);
    QFETCH(bool, current);
    const Session s = decodeSession(answer);
    QCOMPARE(s.device, device);
    QCOMPARE(s.lastUsedAt, lastUsedAt);
    QCOMPARE(s.current, current);
}

// The guiless main makes a QCoreApplication, so the test runs without a display. The moc file
// included below it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPersonalAnswers)
#include "test_personal_answers.moc"
