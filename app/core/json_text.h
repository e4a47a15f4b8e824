#pragma once

// How pages read values out of server answers: a missing or null value is the empty
// text, or 0 for amounts and counts, and a flag counts only when it is the JSON true.

#include <QJsonValue>
#include <QString>

#include <optional>

// The text form of a value: texts as they are, numbers without a needless ".0",
// true/false, lists and objects as compact JSON, missing and null as "".
QString textOf(const QJsonValue &value);
// A number, or a text holding one; anything else is 0.
double numberOf(const QJsonValue &value);
// The value as an integer when it is a whole number (a JSON number or a text of digits).
std::optional<qint64> integerOf(const QJsonValue &value);
// A count: the whole part of a number (a count sent as 3.0 or 3.7 is 3), or of a text
// holding one; 0 for anything else and for numbers too big to be whole (a cast of
// 1e308 to an integer has no defined result), so that sums of counts stay far from
// overflow.
qint64 wholeOf(double number);
qint64 wholeOf(const QJsonValue &value);
// Only the JSON value true counts.
inline bool isTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }
inline bool isMissing(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// The value as a list or an object; anything else is the empty one.
inline QJsonArray arrayOf(const QJsonValue &value) { return value.isArray() ? value.toArray() : QJsonArray(); }
inline QJsonObject objectOf(const QJsonValue &value) { return value.isObject() ? value.toObject() : QJsonObject(); }

// One object of an answer, read by the rules above; what the typed answers' decoders
// read from. Anything that is not an object reads as an empty one.
//
//   DoctorRow decodeDoctorRow(const JsonRow &row)
//   {
//       return {.id = row.integer("id"), .name = row.text("full_name"), .debt = row.number("debt")};
//   }
class JsonRow {
public:
    JsonRow(const QJsonValue &value) : object_(objectOf(value)) {}
    JsonRow(const QJsonObject &object) : object_(object) {}

    QJsonValue value(const char *key) const { return object_.value(QLatin1String(key)); }
    bool has(const char *key) const { return !isMissing(value(key)); }
    QString text(const char *key) const { return textOf(value(key)); }
    double number(const char *key) const { return numberOf(value(key)); }
    // A whole number, else `otherwise`.
    qint64 integer(const char *key, qint64 otherwise = 0) const
    {
        return integerOf(value(key)).value_or(otherwise);
    }
    // number(key) as a count, by wholeOf.
    qint64 count(const char *key) const { return wholeOf(value(key)); }
    bool flag(const char *key) const { return isTrue(value(key)); }
    QJsonArray list(const char *key) const { return arrayOf(value(key)); }
    JsonRow object(const char *key) const { return JsonRow(value(key)); }
    const QJsonObject &json() const { return object_; }

private:
    QJsonObject object_;
};

// Each element of a list decoded by `decode` (taking a JsonRow); a value that is not a
// list is an empty one.
template <class Decode>
auto decodeList(const QJsonValue &value, Decode decode)
{
    using Row = decltype(decode(JsonRow(QJsonObject())));
    QList<Row> rows;
    const QJsonArray array = arrayOf(value);
    rows.reserve(array.size());
    for (const QJsonValue &element : array)
        rows.append(decode(JsonRow(element)));
    return rows;
}
