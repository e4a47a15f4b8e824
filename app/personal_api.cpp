#include "personal_api.h"

#include "api.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

Transport &transport()
{
    return Api::I().transport();
}

} // namespace

namespace PersonalApi {

Task<int> notifUnreadCount()
{
    TaskSource<int> source;
    transport().get(QStringLiteral("/notifications/unread_count")).then(&transport(), [source](const QJsonObject &answer) {
        const QJsonValue count = answer.value(QLatin1String("count"));
        // A fractional count is cut; an absurd one is held to the int range.
        const double n = count.isDouble() ? count.toDouble() : 0.0;
        source.resolve(int(std::clamp(std::trunc(n), double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()))));
    }, [source](const Failure &) { source.resolve(0); }); // the poll never fails, never signs out
    return source.task();
}

} // namespace PersonalApi
