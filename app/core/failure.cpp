/*
 * Builds failures through named constructors and turns them into text. A refusal keeps its text in
 * the ApiException and leaves text_ empty, so toString() must look at api_ first.
 */
#include "core/failure.h"

#include "core/json_text.h"

QString ApiException::message() const
{
    // An "error" that is not a string still counts: textOf gives an object or list as compact
    // JSON.
    const QJsonValue error = body.value(QLatin1String("error"));
    if (!error.isUndefined() && !error.isNull())
        return textOf(error);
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
Failure Failure::timeoutAfter(std::chrono::milliseconds limit)
{
    // The cast drops the fraction: 1500 ms reads as 1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return timeout(QStringLiteral("Javob kutish vaqti tugadi (%1 s)").arg(seconds));
}

Failure Failure::format(QString text) { return Failure(Kind::Format, std::move(text)); }
Failure Failure::file(QString text) { return Failure(Kind::File, std::move(text)); }

QString Failure::toString() const
{
    return api_ ? api_->toString() : text_;
}
