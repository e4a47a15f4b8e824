/*
 * Converts loosely typed JSON values to text, numbers and integers without ever failing: what does
 * not fit becomes empty text, 0 or nullopt.
 */
#include "core/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9e15, which is under 2^53, a double holds whole numbers exactly, so the cast loses
        // nothing: 3.0 gives "3", while 2.5 goes on to the 15-digit form.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

double numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        // The finite check also turns texts such as "inf" and "nan" into 0.
        return ok && std::isfinite(d) ? d : 0.0;
    }
    return 0.0;
}

qint64 wholeOf(double number)
{
    // Truncation goes toward zero: -3.7 gives -3.
    return std::abs(number) < 9e15 ? qint64(std::trunc(number)) : 0; // false for NaN too
}

std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        // Texts are parsed as integers, not through a double, so long ids keep all their digits;
        // "3.0" gives nullopt.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

qint64 wholeOf(const QJsonValue &value)
{
    return wholeOf(numberOf(value));
}
