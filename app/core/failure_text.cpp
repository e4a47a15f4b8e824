/*
 * A refusal's own message wins over offlineText, and an offlineText that is set but empty still
 * counts.
 */
#include "core/failure_text.h"

QString failureText(const Failure &failure, const std::optional<QString> &offlineText)
{
    if (const ApiException *refusal = failure.api())
        return refusal->message();
    return offlineText ? *offlineText : QStringLiteral("Xatolik: %1").arg(failure.toString());
}
