/*
 * Pins down how loosely typed JSON answers turn into text, numbers, flags and rows. The two data
 * functions feed tables to textForm and numbers, while the other two slots check their cases
 * inline. Each numeric row goes through the single-value helpers and through a JsonRow as well, so
 * both routes have to agree. Nothing here needs an event loop or an application object, hence the
 * appless main.
 */
#include "core/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class TestJsonText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForm_data();
    void textForm();
    void numbers_data();
    void numbers();
    void onlyTrueIsTrue();
    void rowsOfOddAnswers();
};

void TestJsonText::textForm_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QJsonValue("A-17") << "A-17";
    QTest::newRow("whole number") << QJsonValue(1017.0) << "1017";
    QTest::newRow("fraction") << QJsonValue(2.5) << "2.5";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
    // Looking up a key that is not there gives an Undefined value, which is a different JSON type
    // from the Null of the row above.
    QTest::newRow("missing") << QJsonObject().value("x") << "";
    QTest::newRow("flag") << QJsonValue(true) << "true";
    QTest::newRow("list") << QJsonValue(QJsonArray{1, "a"}) << R"([1,"a"])";
}

void TestJsonText::textForm()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QCOMPARE(textOf(value), text);
}

void TestJsonText::numbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<qint64>("integer");
    // The exact and the truncating conversion part ways on fractions: 1.5 has no integer form but
    // counts as 1. Where isInteger is false, the integer column is only a filler and is not
    // compared.
    QTest::addColumn<qint64>("count"); // wholeOf
    QTest::newRow("number") << QJsonValue(350000.0) << 350000.0 << true << qint64(350000) << qint64(350000);
    QTest::newRow("text of a number") << QJsonValue(" 1500000 ") << 1500000.0 << true << qint64(1500000) << qint64(1500000);
    QTest::newRow("fraction") << QJsonValue(1.5) << 1.5 << false << qint64(0) << qint64(1);
    // Truncation goes towards zero: -2.7 counts as -2, where rounding down would give -3.
    QTest::newRow("negative fraction") << QJsonValue(-2.7) << -2.7 << false << qint64(0) << qint64(-2);
    QTest::newRow("text of a fraction") << QJsonValue("-2.7") << -2.7 << false << qint64(0) << qint64(-2);
    QTest::newRow("minus zero") << QJsonValue(-0.0) << -0.0 << true << qint64(0) << qint64(0);
    // Counts no integer holds: 0 instead of an undefined conversion.
    QTest::newRow("too big to be whole") << QJsonValue(1e308) << 1e308 << false << qint64(0) << qint64(0);
    QTest::newRow("too small to be whole") << QJsonValue(-1e308) << -1e308 << false << qint64(0) << qint64(0);
    QTest::newRow("text of 1e308") << QJsonValue("1e308") << 1e308 << false << qint64(0) << qint64(0);
    QTest::newRow("text without a number") << QJsonValue("kelishilgan") << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("flag") << QJsonValue(true) << 0.0 << false << qint64(0) << qint64(0);
}

void TestJsonText::numbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, number);
    QFETCH(bool, isInteger);
    QFETCH(qint64, integer);
    QFETCH(qint64, count);
    QCOMPARE(numberOf(value), number);
    QCOMPARE(wholeOf(value), count);
    QCOMPARE(wholeOf(numberOf(value)), count);
    QCOMPARE(JsonRow(QJsonObject{{QStringLiteral("n"), value}}).count("n"), count);
    QCOMPARE(integerOf(value).has_value(), isInteger);
    // Reading an empty optional is undefined, so the value is compared only where one is expected.
    if (isInteger)
        QCOMPARE(*integerOf(value), integer);
}

void TestJsonText::onlyTrueIsTrue()
{
    QVERIFY(isTrue(QJsonValue(true)));
    QVERIFY(!isTrue(QJsonValue("true")));
    QVERIFY(!isTrue(QJsonValue(1)));
    QVERIFY(!isTrue(QJsonValue(false)));
    QVERIFY(!isTrue(QJsonValue(QJsonValue::Null)));
}

void TestJsonText::rowsOfOddAnswers()
{
    // A list where an object was expected, an object where a list was: empty, never a crash.
    const JsonRow notAnObject(QJsonValue(QJsonArray{1, 2}));
    QCOMPARE(notAnObject.text("name"), QString());
    // The fallback of -1 cannot be mistaken for the 0 that a plain default would give.
    QCOMPARE(notAnObject.integer("id", -1), -1);
    QVERIFY(!notAnObject.has("id"));

    const JsonRow row(QJsonObject{{"id", 7}, {"sum", "12.5"}, {"on", "true"}, {"tags", QJsonObject{}},
                                  {"inner", QJsonObject{{"name", "Ali"}}}, {"gone", QJsonValue::Null}});
    QCOMPARE(row.integer("id"), 7);
    QCOMPARE(row.number("sum"), 12.5);
    QVERIFY(!row.flag("on"));
    QVERIFY(row.list("tags").isEmpty());
    QCOMPARE(row.object("inner").text("name"), QStringLiteral("Ali"));
    QVERIFY(!row.has("gone"));

    const auto ids = decodeList(QJsonArray{QJsonObject{{"id", 1}}, "text", QJsonObject{{"id", 3}}},
                                [](const JsonRow &r) { return r.integer("id"); });
    // The text element is not skipped: it decodes as an empty row and yields 0, so the list keeps
    // its length and order.
    QCOMPARE(ids, (QList<qint64>{1, 0, 3}));
    // A lone object is not taken for a list of one.
    QVERIFY(decodeList(QJsonObject{{"id", 1}}, [](const JsonRow &r) { return r.integer("id"); }).isEmpty());
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "test_json_text.moc"
