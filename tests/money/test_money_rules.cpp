// The money and stock pages' rules as plain functions: the decoders over odd answers,
// the request bodies with their exact keys, and what the pages compute from answers.

#include "kit/period_chips.h"
#include "screens/money/admin_expenses.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_reports.h"
#include "screens/money/admin_services.h"
#include "screens/money/admin_suppliers.h"
#include "screens/money/money_answers.h"
#include "screens/money/money_api.h"
#include "screens/money/finance_report.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// QJsonDocument::fromJson gives a null document for malformed text, and object() then yields an
// empty object. A typo in a literal passed here therefore shows up as default values in the
// decoder, not as a parse error, so keep the literals valid JSON. The parameter is a
// nul-terminated string, which is why callers holding a QByteArray pass constData().
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot with
// the same name without that suffix then runs once per row. The pairing is by name, so rename both
// halves together. Slots with no _data partner, such as supplierBodies and financeRowTexts, run
// once. The class holds no fields, so no test depends on another having run first.
class TestMoneyRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serviceDecoder_data();
    void serviceDecoder();
    void servicesListOfOddAnswers_data();
    void servicesListOfOddAnswers();
    void priceChangeDecoder_data();
    void priceChangeDecoder();
    void serviceBodies_data();
    void serviceBodies();
    void typedPrices_data();
    void typedPrices();
    void serviceSearch_data();
    void serviceSearch();
    void priceChangeSubtitle_data();
    void priceChangeSubtitle();

    void expensesAnswerOfOddAnswers_data();
    void expensesAnswerOfOddAnswers();
    void expenseBodies_data();
    void expenseBodies();
    void expenseRowTexts_data();
    void expenseRowTexts();

    void supplierRows_data();
    void supplierRows();
    void supplierBodies();

    void lowStock_data();
    void lowStock();
    void inventoryAnswerOfOddAnswers_data();
    void inventoryAnswerOfOddAnswers();
    void materialTexts_data();
    void materialTexts();
    void inventoryBodies_data();
    void inventoryBodies();
    void movementTexts_data();
    void movementTexts();
    void financeSummaryOfOddAnswers_data();
    void financeSummaryOfOddAnswers();
    void reportsAnswerOfOddAnswers();
    void signColours_data();
    void signColours();
    void financeRowTexts();
    void kassaOpBodies_data();
    void kassaOpBodies();
    void kassaOpFieldsByKind_data();
    void kassaOpFieldsByKind();
    void barScaleAndFill_data();
    void barScaleAndFill();
    void dayLabels_data();
    void dayLabels();
    void periodLabels_data();
    void periodLabels();
};

// The column types must match exactly what the test later reads, because Qt Test looks a column up
// by name and checks its type. Plain string literals streamed into a row are stored as QString,
// which fits the name and category columns.
void TestMoneyRules::serviceDecoder_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("active");
    QTest::newRow("whole") << QByteArray(R"({"nomi":"Shablon","kategoriya":"Dizayn","narx":150000,"aktiv":true})")
                           << "Shablon" << "Dizayn" << 150000.0 << true;
    QTest::newRow("empty object") << QByteArray("{}") << "" << "" << 0.0 << false;
    QTest::newRow("nulls") << QByteArray(R"({"nomi":null,"kategoriya":null,"narx":null,"aktiv":null})") << "" << "" << 0.0
                           << false;
    // A price sent as text is still parsed, so "2500.5" becomes 2500.5. Text that is no number
    // falls back to 0, as the next row shows.
    QTest::newRow("price as text") << QByteArray(R"({"nomi":"A","narx":"2500.5"})") << "A" << "" << 2500.5 << false;
    QTest::newRow("price not a number") << QByteArray(R"({"nomi":"A","narx":"ko'p"})") << "A" << "" << 0.0 << false;
    // Just a JSON true makes a service active. The number 1 and the text "true" both decode as
    // false, so a loosely typed answer shows the service as inactive.
    QTest::newRow("aktiv 1 is not true") << QByteArray(R"({"nomi":"A","aktiv":1})") << "A" << "" << 0.0 << false;
    QTest::newRow("aktiv text is not true") << QByteArray(R"({"nomi":"A","aktiv":"true"})") << "A" << "" << 0.0 << false;
    // Text fields accept other JSON kinds by writing them out: 42 becomes "42" and a list becomes
    // its compact JSON, ["x"]. A price has no such fallback, and a list there gives 0.
    QTest::newRow("number name") << QByteArray(R"({"nomi":42,"kategoriya":["x"]})") << "42" << "[\"x\"]" << 0.0 << false;
    QTest::newRow("price is a list") << QByteArray(R"({"nomi":"A","narx":[1]})") << "A" << "" << 0.0 << false;
}

// QTEST fetches the expected column itself, so just the input needs QFETCH. It returns from the
// function at the first mismatch, leaving the later fields of that row unchecked.
void TestMoneyRules::serviceDecoder()
{
    QFETCH(QByteArray, json);
    const PriceListRow row = decodePriceListRow(JsonRow(QJsonDocument::fromJson(json).object()));
    QTEST(row.name, "name");
    QTEST(row.category, "category");
    QTEST(row.price, "price");
    QTEST(row.active, "active");
}

// The first four rows pin that a missing key, null, an object or a text in place of the list gives
// no rows. In particular, a single object is not treated as a list of one.
void TestMoneyRules::servicesListOfOddAnswers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("missing") << QByteArray("{}") << QStringList{};
    QTest::newRow("null") << QByteArray(R"({"services":null})") << QStringList{};
    QTest::newRow("an object") << QByteArray(R"({"services":{"nomi":"A"}})") << QStringList{};
    QTest::newRow("a text") << QByteArray(R"({"services":"A"})") << QStringList{};
    // Elements that are not objects are kept as blank rows, not skipped. Four elements give four
    // names, "A", "", "", "B", so positions in the decoded list still match positions in the
    // answer.
    QTest::newRow("odd elements") << QByteArray(R"({"services":[{"nomi":"A"}, 5, null, {"nomi":"B"}]})")
                                  << QStringList{"A", "", "", "B"};
}

void TestMoneyRules::servicesListOfOddAnswers()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, names);
    QStringList got;
    for (const PriceListRow &row : decodeServices(QJsonDocument::fromJson(json).object()))
        got << row.name;
    QCOMPARE(got, names);
    QStringList history;
    // The same answers are reused for the history decoder by renaming the key in a copy of the
    // bytes. replace() changes every occurrence, so a row must not use the word "services"
    // anywhere but as the key. Just the number of entries is compared, because these elements
    // carry nomi while a price change takes its service from xizmat_nomi.
    for (const PriceChange &change : decodePriceHistory(QJsonDocument::fromJson(QByteArray(json).replace("services", "history")).object()))
        history << change.service;
    QCOMPARE(history.size(), names.size());
}

// Both prices of a change stay text, unlike the price of a service. The number 120000.5 becomes
// "120000.5", and the text "90 000" keeps its inner space instead of being parsed.
void TestMoneyRules::priceChangeDecoder_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("texts"); // service, old, new, reason, admin, time
    QTest::newRow("whole") << QByteArray(R"({"xizmat_nomi":"A","eski_narx":100000,"yangi_narx":120000.5,"sabab":"Inflyatsiya","admin":"Ali","vaqt":"2026-01-02 10:11:12.345"})")
                           << QStringList{"A", "100000", "120000.5", "Inflyatsiya", "Ali", "2026-01-02 10:11:12.345"};
    QTest::newRow("missing") << QByteArray("{}") << QStringList{"", "", "", "", "", ""};
    QTest::newRow("nulls and texts") << QByteArray(R"({"xizmat_nomi":null,"eski_narx":"90 000","yangi_narx":null,"admin":true})")
                                     << QStringList{"", "90 000", "", "", "true", ""};
}

void TestMoneyRules::priceChangeDecoder()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, texts);
    const PriceChange c = decodePriceChange(JsonRow(QJsonDocument::fromJson(json).object()));
    // The outer parentheses stop the preprocessor from splitting the braced list at its commas.
    // The order inside the braces must follow the order of the texts column, since the six strings
    // are compared by position.
    QCOMPARE((QStringList{c.service, c.oldPrice, c.newPrice, c.reason, c.admin, c.time}), texts);
}

// The bodies are built while the table is being filled and stored as finished bytes. The test slot
// then needs no knowledge of which builder or which arguments produced a row.
void TestMoneyRules::serviceBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // A whole price is written with a decimal part, 150000.0, and an empty reason is sent as ""
    // instead of being dropped.
    QTest::newRow("price, whole") << MoneyApi::servicePriceBody("Shablon", 150000, "").toJson()
                                  << QByteArray(R"({"nomi":"Shablon","narx":150000.0,"sabab":""})");
    QTest::newRow("price, fraction") << MoneyApi::servicePriceBody("A", 1250.5, "Yangi yil").toJson()
                                     << QByteArray(R"({"nomi":"A","narx":1250.5,"sabab":"Yangi yil"})");
    QTest::newRow("price, zero") << MoneyApi::servicePriceBody("A", 0, "x").toJson()
                                 << QByteArray(R"({"nomi":"A","narx":0.0,"sabab":"x"})");
    // The caller gives a name and a price, and the builder itself adds the category "Boshqa".
    QTest::newRow("new service") << MoneyApi::serviceCreateBody("Yangi", 70000).toJson()
                                 << QByteArray(R"({"nomi":"Yangi","narx":70000.0,"kategoriya":"Boshqa"})");
}

// This compares bytes, not parsed JSON. Key order, spacing and the way a number is written all
// count, so reordering keys in a builder fails here even if the object means the same.
void TestMoneyRules::serviceBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
}

// One typed text is put through two rules, one for editing an existing price and one for a new
// service. Where an "ok" column is false, the 0.0 next to it is a filler that is not compared.
void TestMoneyRules::typedPrices_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("editOk");
    QTest::addColumn<double>("edit");
    QTest::addColumn<bool>("newOk");
    QTest::addColumn<double>("fresh");
    QTest::newRow("whole") << "150000" << true << 150000.0 << true << 150000.0;
    // Spaces are dropped both around and inside the number, so " 150 000 " gives 150000.
    QTest::newRow("grouped, spaced") << " 150 000 " << true << 150000.0 << true << 150000.0;
    QTest::newRow("fraction") << "1250.75" << true << 1250.75 << true << 1250.75;
    // A comma works as the decimal separator, so "99,5" is 99.5 and not 995.
    QTest::newRow("comma") << "99,5" << true << 99.5 << true << 99.5;
    QTest::newRow("zero") << "0" << true << 0.0 << true << 0.0;
    // Blank input is where the two rules part. An edit refuses it, so clearing the field cannot
    // set a price to 0, while a new service takes it as 0. A typed "0" is accepted by both.
    QTest::newRow("empty") << "" << false << 0.0 << true << 0.0;
    QTest::newRow("spaces") << "   " << false << 0.0 << true << 0.0;
    QTest::newRow("negative") << "-5" << false << 0.0 << false << 0.0;
    QTest::newRow("letters") << "ming" << false << 0.0 << false << 0.0;
    QTest::newRow("a dot") << "." << false << 0.0 << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0 << false << 0.0;
}

void TestMoneyRules::typedPrices()
{
    QFETCH(QString, typed);
    QFETCH(bool, editOk);
    QFETCH(bool, newOk);
    const std::optional<double> edit = editedPrice(typed);
    const std::optional<double> fresh = newServicePrice(typed);
    QCOMPARE(edit.has_value(), editOk);
    QCOMPARE(fresh.has_value(), newOk);
    // The flags have already been compared above, so skipping an absent value here cannot hide a
    // wrong refusal. The guard also keeps the optional from being dereferenced while empty.
    if (edit)
        QTEST(*edit, "edit");
    if (fresh)
        QTEST(*fresh, "fresh");
}

// The query is trimmed and matched without regard to case against the name and the category. A
// query that is blank after trimming keeps the full list in its original order.
void TestMoneyRules::serviceSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty: all, in order") << "" << QStringList{"Shablon", "Pechat A", "Boshqa ish"};
    QTest::newRow("spaces alone: all") << "   " << QStringList{"Shablon", "Pechat A", "Boshqa ish"};
    QTest::newRow("capitals find a lower-case category") << "DIZAYN" << QStringList{"Shablon"};
    // Just the outer spaces go. The inner one stays part of the query, so "  pechat a " becomes
    // "pechat a" and finds "Pechat A".
    QTest::newRow("by name, trimmed") << "  pechat a " << QStringList{"Pechat A"};
    QTest::newRow("missing category") << "ish" << QStringList{"Boshqa ish"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void TestMoneyRules::serviceSearch()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    // The values are name, category, price and active, in that order. "Pechat A" is inactive and
    // is still expected in the results, so the filter must not look at that flag. "Boshqa ish" has
    // an empty category, so it can be found through its name alone.
    const QList<PriceListRow> services{{"Shablon", "dizayn", 1, true}, {"Pechat A", "Pechat", 2, false}, {"Boshqa ish", "", 3, true}};
    QStringList got;
    for (const PriceListRow &row : filterServices(services, query))
        got << row.name;
    QCOMPARE(got, names);
}

// The line is built as old → new · reason · admin · time. An empty reason disappears together with
// its separator, but an empty admin or time keeps its place.
void TestMoneyRules::priceChangeSubtitle_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("all parts, fractions of a second cut")
        << QByteArray(R"({"eski_narx":100000,"yangi_narx":120000,"sabab":"Narx oshdi","admin":"Ali","vaqt":"2026-03-01 09:15:30.123456"})")
        << "100000 → 120000 · Narx oshdi · Ali · 2026-03-01 09:15:30";
    QTest::newRow("no reason: three parts")
        << QByteArray(R"({"eski_narx":1,"yangi_narx":2,"sabab":"","admin":"Ali","vaqt":"2026-03-01 09:15:30"})")
        << "1 → 2 · Ali · 2026-03-01 09:15:30";
    // The time is cut at its first dot, not its last: "10:00.5.6" becomes "10:00". The missing
    // admin leaves two separators with nothing but spaces between them.
    QTest::newRow("empty admin stays between separators")
        << QByteArray(R"({"eski_narx":1,"yangi_narx":2,"sabab":"x","vaqt":"10:00.5.6"})") << "1 → 2 · x ·  · 10:00";
    // With no values left, the arrow and two separators remain. The third separator is absent
    // because it belongs to the reason.
    QTest::newRow("everything missing") << QByteArray("{}") << " →  ·  · ";
}

void TestMoneyRules::priceChangeSubtitle()
{
    QFETCH(QByteArray, json);
    // The leading :: is required. Inside this class the plain name finds the test slot, which
    // hides the free function under test.
    QTEST(::priceChangeSubtitle(decodePriceChange(JsonRow(obj(json.constData())))), "subtitle");
}

// The expected text packs seven figures in the order given beside the column, so one comparison
// covers the whole decoded answer.
void TestMoneyRules::expensesAnswerOfOddAnswers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("figures"); // total|count|debt|entries|recurring|categories|suppliers
    QTest::newRow("empty") << QByteArray("{}") << "0|0|0|0|0|0|0";
    QTest::newRow("nulls") << QByteArray(R"({"expenses":null,"recurring":null,"total":null,"count":null,"supplier_debt":null,"categories":null})")
                           << "0|0|0|0|0|0|0";
    // Numeric text is accepted for the totals. The count of 3 with no entries also shows that the
    // figure is read from the answer and not taken from the length of the list.
    QTest::newRow("texts for numbers") << QByteArray(R"({"total":"125000","count":"3","supplier_debt":"40000.5"})")
                                       << "125000|3|40000.5|0|0|0|0";
    // A lone object under expenses or categories is not wrapped into a list, so both stay empty
    // although the category object itself looks complete.
    QTest::newRow("objects where lists belong") << QByteArray(R"({"expenses":{"id":1},"categories":{"id":1,"nomi":"Ijara"}})")
                                                << "0|0|0|0|0|0|0";
    QTest::newRow("whole") << QByteArray(R"({"expenses":[{"id":1},{"id":2}],"recurring":[{"id":3}],"total":10,"count":2,"supplier_debt":5,"categories":[{"id":1,"nomi":"Ijara"}],"suppliers":[{"id":9,"nomi":"Dent"}]})")
                           << "10|2|5|2|1|1|1";
}

void TestMoneyRules::expensesAnswerOfOddAnswers()
{
    QFETCH(QByteArray, json);
    const ExpensesAnswer a = decodeExpensesAnswer(QJsonDocument::fromJson(json).object());
    // Twelve significant digits keep large amounts out of exponent form. With the default of six,
    // an amount such as 1250000 would print as 1.25e+06 and miss the expected text.
    const QString figures = QStringList{QString::number(a.total, 'g', 12), QString::number(a.count),
                                        QString::number(a.supplierDebt, 'g', 12), QString::number(a.entries.size()),
                                        QString::number(a.recurring.size()), QString::number(a.categories.size()),
                                        QString::number(a.suppliers.size())}
                                .join('|');
    QTEST(figures, "figures");

    // From here on the checks do not use the row data and simply repeat for each row. The id,
    // amount and day are parsed from text, while aktiv given as 1 leaves the expense inactive, the
    // same strict rule as for services.
    const RecurringExpense r = decodeRecurringExpense(JsonRow(obj(R"({"id":"7","nomi":"Ijara","summa":"3000000","kun":"5","aktiv":1})")));
    QCOMPARE(r.id, 7);
    QCOMPARE(r.amount, 3000000.0);
    QCOMPARE(r.day, 5);
    QVERIFY(!r.active);
    // Null becomes 0 for numbers and an empty string for the date, and a numeric note is kept as
    // the text "12". QString treats null and empty strings as equal, so the date check accepts
    // either.
    const ExpenseEntry e = decodeExpenseEntry(JsonRow(obj(R"({"id":null,"summa":null,"sana":null,"izoh":12})")));
    QCOMPARE(e.id, 0);
    QCOMPARE(e.amount, 0.0);
    QCOMPARE(e.date, QString());
    QCOMPARE(e.note, QStringLiteral("12"));
}

void TestMoneyRules::expenseBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // Without a supplier the key is still sent, with the value null. The amount is trimmed but
    // stays text, so " 125000 " goes out as "125000" in quotes, and a note of spaces becomes "".
    QTest::newRow("no supplier is null, not left out")
        << MoneyApi::expenseAddBody(3, " 125000 ", "naqd", std::nullopt, "  ").toJson()
        << QByteArray(R"({"category_id":3,"summa":"125000","to_lov_turi":"naqd","supplier_id":null,"izoh":""})");
    QTest::newRow("with supplier, card")
        << MoneyApi::expenseAddBody(1, "99.5", "karta", 7, " Gips ").toJson()
        << QByteArray(R"({"category_id":1,"summa":"99.5","to_lov_turi":"karta","supplier_id":7,"izoh":"Gips"})");
    // The day is the one typed field here that turns into a JSON number: " 5 " is sent as 5, while
    // the amount next to it remains text.
    QTest::newRow("recurring, day 5")
        << MoneyApi::recurringAddBody(2, "3000000", " Ijara ", " 5 ").toJson()
        << QByteArray(R"({"category_id":2,"summa":"3000000","nomi":"Ijara","kun":5})");
    QTest::newRow("recurring, empty day is 1") << MoneyApi::recurringAddBody(2, "1", "A", "").toJson()
                                               << QByteArray(R"({"category_id":2,"summa":"1","nomi":"A","kun":1})");
    // A day that is not a whole number falls back to 1. It is not rounded or cut, so "2.5" gives 1
    // and not 2.
    QTest::newRow("recurring, fraction day is 1") << MoneyApi::recurringAddBody(2, "1", "A", "2.5").toJson()
                                                  << QByteArray(R"({"category_id":2,"summa":"1","nomi":"A","kun":1})");
    // The day is not limited to what a short month can hold: 31 goes out unchanged.
    QTest::newRow("recurring, 31 sent as it is") << MoneyApi::recurringAddBody(2, "1", "A", "31").toJson()
                                                 << QByteArray(R"({"category_id":2,"summa":"1","nomi":"A","kun":31})");
    QTest::newRow("category") << MoneyApi::expenseCategoryBody("  Ijara ", "operatsion").toJson()
                              << QByteArray(R"({"nomi":"Ijara","turi":"operatsion"})");
}

void TestMoneyRules::expenseBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
}

void TestMoneyRules::expenseRowTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // The date is cut at the T, so "2026-03-01T10:00:00" shows as "2026-03-01", and the amount is
    // grouped by thousands with spaces.
    QTest::newRow("all parts") << QByteArray(R"({"category_nomi":"Ijara","summa":3000000,"sana":"2026-03-01T10:00:00","supplier_nomi":"Dent","izoh":"Mart"})")
                               << "Ijara · 3 000 000 so'm" << "2026-03-01 · Dent · Mart";
    // With a space instead of a T nothing is cut, and the time stays in the subtitle.
    QTest::newRow("date without T") << QByteArray(R"({"category_nomi":"A","summa":1,"sana":"2026-03-01 10:00"})")
                                    << "A · 1 so'm" << "2026-03-01 10:00";
    // An empty supplier or note is dropped along with its separator, leaving the bare date. The
    // missing amount shows as 0.
    QTest::newRow("only the date") << QByteArray(R"({"category_nomi":"A","sana":"2026-03-01T00:00","supplier_nomi":"","izoh":""})")
                                   << "A · 0 so'm" << "2026-03-01";
    // A missing category is shown as "-" and 1500.4 is rounded to 1 500. The date keeps its place
    // even when empty, so the subtitle starts with a separator.
    QTest::newRow("missing category") << QByteArray(R"({"summa":"1500.4","izoh":"x"})") << "- · 1 500 so'm" << " · x";
}

void TestMoneyRules::expenseRowTexts()
{
    QFETCH(QByteArray, json);
    const ExpenseEntry entry = decodeExpenseEntry(JsonRow(obj(json.constData())));
    QTEST(expenseTitle(entry), "title");
    QTEST(expenseSubtitle(entry), "subtitle");
}

// Money is owed when the balance is above zero. A balance of 0, a negative one or null does not
// count, and a balance sent as text is parsed first, so "250000" does.
void TestMoneyRules::supplierRows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("owed");
    QTest::newRow("both parts, owed") << QByteArray(R"({"nomi":"Dent","telefon":"+998901","izoh":"Gips","balans":1})") << "+998901 · Gips" << true;
    QTest::newRow("nothing, zero") << QByteArray(R"({"nomi":"Dent","telefon":"","izoh":"","balans":0})") << "" << false;
    QTest::newRow("note only, negative") << QByteArray(R"({"izoh":"Avans","balans":-1})") << "Avans" << false;
    QTest::newRow("balance as text") << QByteArray(R"({"telefon":"1","balans":"250000"})") << "1" << true;
    QTest::newRow("balance null") << QByteArray(R"({"balans":null})") << "" << false;
}

void TestMoneyRules::supplierRows()
{
    QFETCH(QByteArray, json);
    const SupplierRow row = decodeSupplierRow(JsonRow(obj(json.constData())));
    QTEST(supplierSubtitle(row), "subtitle");
    QTEST(owesSupplier(row), "owed");
    // These last checks are the same for each row. An object in place of the supplier list gives
    // no suppliers, and a total that is not a number gives 0.
    const SuppliersAnswer none = decodeSuppliersAnswer(obj(R"({"suppliers":{"id":1},"total_debt":"x"})"));
    QVERIFY(none.suppliers.isEmpty());
    QCOMPARE(none.totalDebt, 0.0);
}

// Typed values are trimmed, and blank ones are sent as empty strings with their keys still
// present. The payment amount stays text.
void TestMoneyRules::supplierBodies()
{
    QCOMPARE(MoneyApi::supplierPayBody(" 50000 ", "karta").toJson(), QByteArray(R"({"summa":"50000","to_lov_turi":"karta"})"));
    QCOMPARE(MoneyApi::supplierAddBody(" Dent ", "", "  ").toJson(), QByteArray(R"({"nomi":"Dent","telefon":"","izoh":""})"));
}

// A material is low when its minimum is above zero and its stock is at or below that minimum. A
// missing, null or unreadable figure counts as 0, which turns the warning off when it is the
// minimum but can raise it when it is the stock.
void TestMoneyRules::lowStock_data()
{
    // Each material as the server may write it; the rule reads both figures from their text.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("low");
    QTest::newRow("minimum 0, nothing held") << QByteArray(R"({"qoldiq":0,"min_qoldiq":0})") << false;
    QTest::newRow("minimum missing") << QByteArray(R"({"qoldiq":0})") << false;
    QTest::newRow("minimum null") << QByteArray(R"({"qoldiq":0,"min_qoldiq":null})") << false;
    QTest::newRow("minimum not a number") << QByteArray(R"({"qoldiq":0,"min_qoldiq":"ko'p"})") << false;
    // Here -5 is below -1, yet there is no warning, because a minimum must be above zero before
    // the comparison matters.
    QTest::newRow("minimum negative") << QByteArray(R"({"qoldiq":-5,"min_qoldiq":-1})") << false;
    // The limit itself is included: exactly 5 held against a minimum of 5 already warns, while 5.5
    // in the next row does not.
    QTest::newRow("5 held, warning at 5") << QByteArray(R"({"qoldiq":5,"min_qoldiq":5})") << true;
    QTest::newRow("5.5 held, warning at 5") << QByteArray(R"({"qoldiq":5.5,"min_qoldiq":5})") << false;
    QTest::newRow("4.9 held, warning at 5") << QByteArray(R"({"qoldiq":4.9,"min_qoldiq":"5"})") << true;
    QTest::newRow("stock as text 3, minimum 4") << QByteArray(R"({"qoldiq":"3","min_qoldiq":4})") << true;
    QTest::newRow("stock as text 12, minimum 4") << QByteArray(R"({"qoldiq":"12","min_qoldiq":4})") << false;
    QTest::newRow("stock text with spaces") << QByteArray(R"({"qoldiq":" 3 ","min_qoldiq":" 4 "})") << true;
    // Unknown stock is read as 0, so 0 against a minimum of 4 warns.
    QTest::newRow("stock missing counts as 0") << QByteArray(R"({"min_qoldiq":4})") << true;
    QTest::newRow("stock not a number counts as 0") << QByteArray(R"({"qoldiq":"bor","min_qoldiq":4})") << true;
    QTest::newRow("a thousandth of a warning") << QByteArray(R"({"qoldiq":0,"min_qoldiq":0.001})") << true;
    // Compared as texts, "10" would sort before "9" and count as low. Compared as numbers, 10 is
    // above 9 and there is no warning.
    QTest::newRow("10 is more than 9 (numbers, not texts)") << QByteArray(R"({"qoldiq":"10","min_qoldiq":"9"})") << false;
}

void TestMoneyRules::lowStock()
{
    QFETCH(QByteArray, json);
    const MaterialRow material = decodeMaterialRow(JsonRow(obj(json.constData())));
    QTEST(isLowStock(material), "low");
}

void TestMoneyRules::inventoryAnswerOfOddAnswers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("figures"); // materials|count|value|low|suppliers
    QTest::newRow("empty") << QByteArray("{}") << "0|0|0|0|0";
    QTest::newRow("nulls") << QByteArray(R"({"materials":null,"summary":null,"suppliers":null})") << "0|0|0|0|0";
    QTest::newRow("summary not an object") << QByteArray(R"({"summary":[1,2,3]})") << "0|0|0|0|0";
    QTest::newRow("texts for numbers") << QByteArray(R"({"summary":{"material_cnt":"3","jami_qiymat":"125000.5","low_stock_cnt":"1"}})")
                                       << "0|3|125000.5|1|0";
    // These values do not fit an int, and converting such a double directly is undefined behaviour
    // in C++. The decoder is expected to give 0 for both the huge positive and the huge negative
    // count.
    QTest::newRow("counts too big to be whole") << QByteArray(R"({"summary":{"material_cnt":1e308,"low_stock_cnt":-1e308}})")
                                                << "0|0|0|0|0";
    QTest::newRow("whole") << QByteArray(R"({"materials":[{"id":1},{"id":2}],"summary":{"material_cnt":2,"jami_qiymat":10,"low_stock_cnt":0},"suppliers":[{"id":9,"nomi":"Dent"}]})")
                           << "2|2|10|0|1";
}

void TestMoneyRules::inventoryAnswerOfOddAnswers()
{
    QFETCH(QByteArray, json);
    const InventoryAnswer a = decodeInventoryAnswer(QJsonDocument::fromJson(json).object());
    // The value needs the higher precision here too: 125000.5 has seven significant digits and
    // would lose its half at the default six.
    const QString figures = QStringList{QString::number(a.materials.size()), QString::number(a.materialCount),
                                        QString::number(a.value, 'g', 12), QString::number(a.lowCount),
                                        QString::number(a.suppliers.size())}
                                .join('|');
    QTEST(figures, "figures");

    // Stock and minimum stay text in a decoded row, whether the answer held the number 2.5 or the
    // text "10". Code that compares them has to convert them first, as isLowStock must.
    const MaterialRow m = decodeMaterialRow(JsonRow(obj(R"({"id":"7","nomi":"Gips","qoldiq":2.5,"min_qoldiq":"10","birlik":"gr"})")));
    QCOMPARE(m.id, 7);
    QCOMPARE(m.stock, QStringLiteral("2.5"));
    QCOMPARE(m.minimum, QStringLiteral("10"));
    // In the detail the stock is again text but the value is a number. Movements given as a single
    // object decode to an empty list.
    const MaterialDetail d = decodeMaterialDetail(obj(R"({"material":{"qoldiq":"12","birlik":"ml","qiymat":"36000"},"movements":{"turi":"kirim"}})"));
    QCOMPARE(d.stock, QStringLiteral("12"));
    QCOMPARE(d.value, 36000.0);
    QVERIFY(d.movements.isEmpty());
}

void TestMoneyRules::materialTexts_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("lowLine");
    QTest::addColumn<QString>("subtitle"); // of the first material
    // The count and value in the title come from the summary, not from the list: six materials are
    // reported although one is listed. Money is grouped by thousands, while the stock is shown as
    // received, 15000.
    QTest::newRow("all parts")
        << QByteArray(R"({"materials":[{"nomi":"Gips","kategoriya":"Gips","qoldiq":15000,"birlik":"gr"}],"summary":{"material_cnt":6,"jami_qiymat":12345678,"low_stock_cnt":2}})")
        << "6 material · qiymat 12 345 678 so'm" << "2 ta kam qoldiq!" << "Gips · qoldiq 15000 gr";
    // A stock of 3 against a minimum of 5 is low by the isLowStock rule, but the line follows the
    // server's count. That count is 0, so the line is empty.
    QTest::newRow("a low material, but the server counts none")
        << QByteArray(R"({"materials":[{"nomi":"Vtulka","kategoriya":"Vtulka","qoldiq":"3","min_qoldiq":5,"birlik":"dona"}],"summary":{"material_cnt":1,"jami_qiymat":0,"low_stock_cnt":0}})")
        << "1 material · qiymat 0 so'm" << "" << "Vtulka · qoldiq 3 dona";
    // A missing category or unit leaves its separator or space in place, so the expected subtitle
    // starts with " · " and ends with a space.
    QTest::newRow("missing category and unit, fractional stock")
        << QByteArray(R"({"materials":[{"nomi":"Smola","qoldiq":2.25}]})") << "0 material · qiymat 0 so'm" << "" << " · qoldiq 2.25 ";
}

void TestMoneyRules::materialTexts()
{
    QFETCH(QByteArray, answer);
    const InventoryAnswer a = decodeInventoryAnswer(QJsonDocument::fromJson(answer).object());
    QTEST(inventorySummaryTitle(a), "summary");
    QTEST(lowStockLine(a), "lowLine");
    // value(0) gives a default row when the list is empty, where at(0) would assert.
    QTEST(materialSubtitle(a.materials.value(0)), "subtitle");
}

void TestMoneyRules::inventoryBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // As with expenses, a missing supplier is sent as null. Amount and unit price are trimmed and
    // stay text, while the paid flag is a real JSON boolean.
    QTest::newRow("purchase paid, no supplier: null, not left out")
        << MoneyApi::purchaseBody(3, " 10 ", " 15000 ", std::nullopt, true).toJson()
        << QByteArray(R"({"material_id":3,"miqdor":"10","birlik_narx":"15000","supplier_id":null,"is_paid":true})");
    QTest::newRow("purchase on credit from a supplier")
        << MoneyApi::purchaseBody(2, "0.5", "4", 9, false).toJson()
        << QByteArray(R"({"material_id":2,"miqdor":"0.5","birlik_narx":"4","supplier_id":9,"is_paid":false})");
    // The amount is trimmed but not interpreted: the comma in "2,5" goes out as typed, unlike a
    // typed service price, where it is turned into a decimal point.
    QTest::newRow("consumption") << MoneyApi::consumeBody(5, " 2,5 ").toJson()
                                 << QByteArray(R"({"material_id":5,"miqdor":"2,5"})");
    QTest::newRow("new material") << MoneyApi::materialAddBody(" Gips ", "gr", " Boshqa ", " 0 ").toJson()
                                  << QByteArray(R"({"nomi":"Gips","birlik":"gr","kategoriya":"Boshqa","min_qoldiq":"0"})");
    // An empty minimum is sent as "", not as 0, and an empty category is not replaced by a
    // default.
    QTest::newRow("new material, empty minimum and category")
        << MoneyApi::materialAddBody("Sim", "metr", "", "").toJson()
        << QByteArray(R"({"nomi":"Sim","birlik":"metr","kategoriya":"","min_qoldiq":""})");
}

void TestMoneyRules::inventoryBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
    // The order of the units is part of the check, so adding or moving one means changing this
    // list too.
    QCOMPARE(materialUnits(), QStringList({"dona", "gr", "ml", "metr"}));
}

void TestMoneyRules::movementTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("incoming");
    // The date is cut at the dot, which removes the fraction of a second but keeps the time. Date
    // and note are joined by a single space, not by a separator dot.
    QTest::newRow("purchase, fractions of a second cut")
        << QByteArray(R"({"turi":"kirim","miqdor":10,"narx":150000,"sana":"2026-03-01 09:15:30.123456","izoh":"Implant Parts UZ"})")
        << "kirim · 10 · 150 000 so'm" << "2026-03-01 09:15:30 Implant Parts UZ" << true;
    // The T in the date stays here, unlike in an expense row, where the text is cut at it.
    QTest::newRow("use, no fraction in the date")
        << QByteArray(R"({"turi":"sarf","miqdor":"2.5","narx":"7500","sana":"2026-03-01T09:15:30","izoh":"Sarf: Admin"})")
        << "sarf · 2.5 · 7 500 so'm" << "2026-03-01T09:15:30 Sarf: Admin" << false;
    // A correction is not incoming: among these rows just "kirim" is. A missing price shows as 0,
    // and the space before the absent note remains.
    QTest::newRow("no note") << QByteArray(R"({"turi":"tuzatish","miqdor":1,"sana":"2026-03-01"})")
                             << "tuzatish · 1 · 0 so'm" << "2026-03-01 " << false;
    QTest::newRow("everything missing") << QByteArray("{}") << " ·  · 0 so'm" << " " << false;
}

void TestMoneyRules::movementTexts()
{
    QFETCH(QByteArray, json);
    const StockMovement movement = decodeStockMovement(JsonRow(obj(json.constData())));
    QTEST(movementTitle(movement), "title");
    QTEST(movementSubtitle(movement), "subtitle");
    QTEST(isIncoming(movement), "incoming");
    // The header shows the stock as received, 12.5, but rounds the value to whole so'm, so 36000.4
    // appears as 36 000.
    const MaterialDetail detail = decodeMaterialDetail(obj(R"({"material":{"qoldiq":12.5,"birlik":"ml","qiymat":36000.4}})"));
    QCOMPARE(materialHeader(detail), QStringLiteral("Qoldiq: 12.5 ml · qiymat 36 000 so'm"));
}

// The twelve figures follow the order given beside the column, and the test gathers the decoded
// fields in that same order. A new figure has to be added at the same position in both places.
void TestMoneyRules::financeSummaryOfOddAnswers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<double>>("figures"); // naqd karta jami kirim chiqim net revenue material labor profit expenses draw
    QTest::addColumn<int>("payments");
    QTest::addColumn<int>("withdrawals");
    // The raw strings join into one JSON text. The twelve figures all differ, so two fields
    // swapped in the decoder would show up here.
    QTest::newRow("whole")
        << QByteArray(R"({"kassa":{"naqd":1,"karta":2,"jami":3},"cashflow":{"kirim":4,"chiqim":5,"net":-1},)"
                      R"("pnl":{"revenue":6,"material":7,"labor":8,"net":-9},"expense":{"jami":10},"owner_draw":11,)"
                      R"("payments":[{"doktor":"A","summa":5}],"withdrawals":[{"summa":1},{"summa":2}]})")
        << QList<double>{1, 2, 3, 4, 5, -1, 6, 7, 8, -9, 10, 11} << 1 << 2;
    // The round brackets build a list of twelve zeros. With curly braces it would be a list of two
    // numbers, 12 and 0.
    QTest::newRow("empty") << QByteArray("{}") << QList<double>(12, 0.0) << 0 << 0;
    // A section of the wrong kind zeroes the figures inside it without disturbing the others: the
    // owner's draw sits at the top level and is still read from its text as 700.
    QTest::newRow("objects of the wrong kind")
        << QByteArray(R"({"kassa":[1,2,3],"cashflow":"x","pnl":null,"expense":5,"owner_draw":"700","payments":{},"withdrawals":null})")
        << QList<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 700} << 0 << 0;
    // The totals are read, not computed. With 1500000 in cash and no jami, the total stays 0, and
    // net is -1 although neither kirim nor chiqim is present.
    QTest::newRow("amounts as text, nulls")
        << QByteArray(R"({"kassa":{"naqd":"1500000","karta":null},"cashflow":{"net":"-1"}})")
        << QList<double>{1500000, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0} << 0 << 0;
}

void TestMoneyRules::financeSummaryOfOddAnswers()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<double>, figures);
    const FinanceSummary d = decodeFinanceSummary(obj(json.constData()));
    const QList<double> got{d.cashInHand, d.cashOnCard, d.cashTotal, d.moneyIn, d.moneyOut, d.flowNet,
                            d.revenue, d.material, d.labor, d.profit, d.expenses, d.ownerDraw};
    QCOMPARE(got, figures);
    // The casts are needed because size() returns qsizetype, while QTEST demands the exact type of
    // the column, which is int.
    QTEST(int(d.payments.size()), "payments");
    QTEST(int(d.withdrawals.size()), "withdrawals");
}

void TestMoneyRules::reportsAnswerOfOddAnswers()
{
    // The answer mixes numbers with an amount as text, and its lists end in incomplete elements,
    // to show that those are kept with defaults.
    const ReportsAnswer whole = decodeReportsAnswer(obj(
        R"({"summary":{"total_jobs":3,"total_revenue":900,"total_paid":"400","total_debt":500},)"
        R"("daily":[{"d":"2026-03-14","rev":400},{"d":"14.03"}],"services":[{"service_name":"Shablon","qty":2,"total":600},{}]})"));
    QCOMPARE(whole.jobs, 3);
    QCOMPARE(whole.revenue, 900.0);
    QCOMPARE(whole.paid, 400.0);
    QCOMPARE(whole.debt, 500.0);
    // QCOMPARE leaves the function on a mismatch, so a shorter list stops here before at(1) can
    // run out of range.
    QCOMPARE(whole.daily.size(), 2);
    QCOMPARE(whole.daily.at(1).day, QStringLiteral("14.03"));
    QCOMPARE(whole.daily.at(1).takings, 0.0);
    QCOMPARE(whole.services.at(0).count, 2);
    QCOMPARE(serviceTrail(whole.services.at(0)), QStringLiteral("2 ta · 600 so'm"));
    // The empty element was not dropped: it shows as a service with a count and a total of 0.
    QCOMPARE(serviceTrail(whole.services.at(1)), QStringLiteral("0 ta · 0 so'm"));
    // A list for the summary, an object for the days and a text for the services each decode to
    // zeros or an empty list.
    const ReportsAnswer none = decodeReportsAnswer(obj(R"({"summary":[],"daily":{"d":"x"},"services":"x"})"));
    QCOMPARE(none.jobs, 0);
    QVERIFY(none.daily.isEmpty() && none.services.isEmpty());
}

void TestMoneyRules::signColours_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("gain");
    // Zero counts as a gain, so the switch to the danger role starts just below it, as the -0.25
    // row shows.
    QTest::newRow("zero is green") << 0.0 << true;
    QTest::newRow("minus one is red") << -1.0 << false;
    QTest::newRow("one") << 1.0 << true;
    QTest::newRow("a fraction below zero") << -0.25 << false;
    QTest::newRow("large") << 9e12 << true;
}

void TestMoneyRules::signColours()
{
    QFETCH(double, amount);
    QFETCH(bool, gain);
    // The rule picks a member of Palette, not a colour value, so this holds whatever colours the
    // palette contains.
    QCOMPARE(signRole(amount), gain ? &Palette::success : &Palette::danger);
}

// The designated initialisers set the named fields and leave the rest at their defaults. They must
// follow the order in which the struct declares its fields, or the code does not compile.
void TestMoneyRules::financeRowTexts()
{
    QCOMPARE(takenPaymentTitle({.doctor = "Aliyev", .amount = 1250000}), QStringLiteral("Aliyev · 1 250 000 so'm"));
    QCOMPARE(takenPaymentTitle({}), QStringLiteral("- · 0 so'm"));
    QCOMPARE(takenPaymentSubtitle({.kind = "karta", .date = "2026-03-14 10:05"}), QStringLiteral("karta · 2026-03-14 10:05"));
    QCOMPARE(takenPaymentSubtitle({}), QStringLiteral(" · "));
    QCOMPARE(withdrawalSubtitle({.amount = 5, .method = "naqd", .note = "ulush", .date = "2026-03-01"}),
             QStringLiteral("naqd · ulush · 2026-03-01"));
    // Empty parts keep their separators here, unlike the subtitle of an expense, where an empty
    // supplier or note vanishes.
    QCOMPARE(withdrawalSubtitle({.method = "karta"}), QStringLiteral("karta ·  · "));
    QCOMPARE(financeReportTitle("Bu oy"), QStringLiteral("Moliyaviy hisobot — Bu oy"));
    // The file name is built from the period's value, "lastmonth", not from its label, and pads
    // the date to 2026-03-04. The title in the check above uses the label text instead.
    QCOMPARE(financeReportFileName("lastmonth", QDate(2026, 3, 4)), QStringLiteral("hisobot-lastmonth-2026-03-04.pdf"));
}

void TestMoneyRules::kassaOpBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // Default choices are adjust, naqd, plus and naqd_karta, so an untouched form still sends six
    // filled keys, apart from the empty amount and note.
    QTest::newRow("as the dialog starts, empty fields")
        << MoneyApi::kassaOpBody({}, "", "").toJson()
        << QByteArray(R"({"tur":"adjust","summa":"","usul":"naqd","yon":"plus","direction":"naqd_karta","izoh":""})");
    // Fields that the chosen kind does not use are sent all the same. A transfer carries usul and
    // yon with their current values, here the defaults.
    QTest::newRow("a transfer keeps the hidden method and sign")
        << MoneyApi::kassaOpBody({.kind = "transfer", .direction = "karta_naqd"}, " 100000 ", " ko'chirish ").toJson()
        << QByteArray(R"({"tur":"transfer","summa":"100000","usul":"naqd","yon":"plus","direction":"karta_naqd","izoh":"ko'chirish"})");
    QTest::newRow("an opening keeps the hidden sign")
        << MoneyApi::kassaOpBody({.kind = "opening", .method = "karta", .sign = "minus"}, "5", "").toJson()
        << QByteArray(R"({"tur":"opening","summa":"5","usul":"karta","yon":"minus","direction":"naqd_karta","izoh":""})");
    QTest::newRow("amount not checked") << MoneyApi::kassaOpBody({.sign = "minus"}, "ko'p", "o‘g‘ilʻ").toJson()
                                        << QByteArray(R"({"tur":"adjust","summa":"ko'p","usul":"naqd","yon":"minus","direction":"naqd_karta","izoh":"o‘g‘ilʻ"})");
    QTest::newRow("withdrawal") << MoneyApi::withdrawBody(" 200000 ", "karta", " ulush ").toJson()
                                << QByteArray(R"({"summa":"200000","usul":"karta","izoh":"ulush"})");
    QTest::newRow("withdrawal, empty") << MoneyApi::withdrawBody("", "naqd", "").toJson()
                                       << QByteArray(R"({"summa":"","usul":"naqd","izoh":""})");
}

void TestMoneyRules::kassaOpBodies()
{
    QFETCH(QByteArray, body);
    QTEST(body, "expected");
}

// These flags say which inputs apply to a kind: an adjustment needs a method and a sign, an
// opening just the method, and a transfer just the direction.
void TestMoneyRules::kassaOpFieldsByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("direction");
    QTest::addColumn<bool>("method");
    QTest::addColumn<bool>("sign");
    QTest::newRow("adjust") << "adjust" << false << true << true;
    QTest::newRow("opening") << "opening" << false << true << false;
    QTest::newRow("transfer") << "transfer" << true << false << false;
}

void TestMoneyRules::kassaOpFieldsByKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, direction);
    QFETCH(bool, method);
    QFETCH(bool, sign);
    QCOMPARE(kassaOpFields(kind), (KassaOpFields{.direction = direction, .method = method, .sign = sign}));
    // Values and labels are parallel lists matched by index, so "adjust" goes with "Tuzatish".
    // Reorder one and the other must follow, or a label would send the wrong kind.
    QCOMPARE(kassaKinds().values, (QStringList{"adjust", "opening", "transfer"}));
    QCOMPARE(kassaKinds().labels, (QStringList{"Tuzatish", "Boshlang'ich", "O'tkazma"}));
    QCOMPARE(kassaDirections().labels, (QStringList{"Naqd→Karta", "Karta→Naqd"}));
    QCOMPARE(kassaSigns().labels, (QStringList{"+ Qo'shish", "− Ayirish"}));
}

// The scale is the largest takings but at least 1, and a fill is takings divided by scale, with
// anything negative drawn as 0. For 250000 against 1000000 the fill is 0.25.
void TestMoneyRules::barScaleAndFill_data()
{
    QTest::addColumn<QList<double>>("takings");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<double>>("fills");
    QTest::newRow("none") << QList<double>{} << 1.0 << QList<double>{};
    // The lower limit of 1 prevents a division by zero when no day has takings.
    QTest::newRow("all zero: scale 1, empty bars") << QList<double>{0, 0} << 1.0 << QList<double>{0, 0};
    QTest::newRow("zero or below") << QList<double>{-500, 0, -1} << 1.0 << QList<double>{0, 0, 0};
    QTest::newRow("the largest is full") << QList<double>{250000, 1000000, 500000} << 1000000.0 << QList<double>{0.25, 1, 0.5};
    QTest::newRow("a negative among positives") << QList<double>{-100, 400} << 400.0 << QList<double>{0, 1};
    // The limit shows here as well: with a scale of 1, takings of 0.5 fill half the bar, where a
    // scale of 0.5 would fill it completely.
    QTest::newRow("under one so'm") << QList<double>{0.5} << 1.0 << QList<double>{0.5};
}

void TestMoneyRules::barScaleAndFill()
{
    QFETCH(QList<double>, takings);
    QFETCH(QList<double>, fills);
    QList<DayTakings> days;
    for (double t : takings)
        days.append({.day = "2026-03-01", .takings = t});
    // The scale must come from the whole list before any bar is filled, because a bar is measured
    // against the largest day.
    const double scale = barScale(days);
    QTEST(scale, "scale");
    QList<double> got;
    for (const DayTakings &day : days)
        got.append(barFill(day.takings, scale));
    QCOMPARE(got, fills);
}

// From ten characters on, the label is the month and day at positions 5 to 9, so "2025-03-14
// 09:30" gives "03-14". Shorter text is returned whole.
void TestMoneyRules::dayLabels_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("label");
    QTest::newRow("a date") << "2025-03-14" << "03-14";
    QTest::newRow("a date and time") << "2025-03-14 09:30" << "03-14";
    QTest::newRow("short: whole") << "14.03" << "14.03";
    // This is a rule about length, not a date check: "2025-3-14" has nine characters and is left
    // as it is.
    QTest::newRow("nine characters: whole") << "2025-3-14" << "2025-3-14";
    QTest::newRow("empty") << "" << "";
}

void TestMoneyRules::dayLabels()
{
    QFETCH(QString, day);
    QTEST(dayLabel(day), "label");
}

void TestMoneyRules::periodLabels_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("today") << "today" << "Bugun";
    QTest::newRow("week") << "week" << "Hafta";
    QTest::newRow("month") << "month" << "Bu oy";
    QTest::newRow("lastmonth") << "lastmonth" << "O'tgan oy";
    QTest::newRow("year") << "year" << "Yil";
    QTest::newRow("all") << "all" << "Hammasi";
    // An unknown period is shown by its own value, so it still gets a readable label instead of an
    // empty one.
    QTest::newRow("unknown: itself") << "decade" << "decade";
}

void TestMoneyRules::periodLabels()
{
    QFETCH(QString, value);
    QTEST(PeriodChips::labelOf(value), "label");
    // Checks that do not depend on the row: with true passed, six periods are offered and "year"
    // stands fifth.
    const ChipRow::Entries all = periodEntries(true);
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.at(4).first, QStringLiteral("year"));
}

// This main creates a QCoreApplication with no GUI, so tests added here must not build widgets.
// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMoneyRules)
#include "test_money_rules.moc"
