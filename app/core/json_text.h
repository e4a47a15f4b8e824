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
// Only the JSON value true counts.
inline bool isTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }
inline bool isMissing(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }
