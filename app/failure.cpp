/*
 * Builds failures by kind and turns them into text. A server failure carries the whole
 * ApiException and leaves its own text empty, so toString() asks the exception first and uses the
 * stored text for the other kinds.
 */
#include "failure.h"

#include <QJsonDocument>

namespace {

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers go through qint64 to avoid exponents: 1234567 stays "1234567", while the
        // double overload, with six significant digits, would give "1.23457e+06".
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

} // namespace

QString ApiException::message() const
{
    const QJsonValue error = body.value(QLatin1String("error"));
    // Only a missing or null "error" falls back to the status text; an empty string is returned as
    // it is, and false becomes "false".
    if (!error.isUndefined() && !error.isNull())
        return jsonText(error);
    return QStringLiteral("Xatolik (%1)").arg(status);
}

Failure Failure::server(ApiException e)
{
    Failure f(Kind::Server, QString());
    f.api_ = std::move(e);
    return f;
}

Failure Failure::network(QString text) { return Failure(Kind::Network, std::move(text)); }
Failure Failure::timeout(QString text) { return Failure(Kind::Timeout, std::move(text)); }
Failure Failure::format(QString text) { return Failure(Kind::Format, std::move(text)); }
Failure Failure::file(QString text) { return Failure(Kind::File, std::move(text)); }

QString Failure::toString() const
{
    return api_ ? api_->toString() : text_;
}
