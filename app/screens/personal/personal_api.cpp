#include "screens/personal/personal_api.h"

#include "api.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

Transport &transport()
{
    return Api::I().transport();
}

// The server accepted a profile change: the session's profile is read again.
Task<void> thenRefreshMe(Task<QJsonObject> change)
{
    Api &api = Api::I();
    return change.andThen<void>(&api, [&api](const QJsonObject &) { return api.refreshMe(); });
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

Task<QJsonObject> dashboard()
{
    return transport().get(QStringLiteral("/dashboard"));
}

Task<QJsonObject> finance()
{
    return transport().get(QStringLiteral("/finance"));
}

Task<QJsonArray> notifications()
{
    return transport().listUnder(transport().get(QStringLiteral("/notifications?limit=50")),
                                 QStringLiteral("notifications"), true);
}

Task<void> notifMarkRead()
{
    return transport().done(transport().post(QStringLiteral("/notifications/read"), JsonBody{}));
}

Task<QJsonArray> sessions()
{
    return transport().listUnder(transport().get(QStringLiteral("/auth/sessions")), QStringLiteral("sessions"), true);
}

Task<void> changePassword(const QString &oldPassword, const QString &newPassword)
{
    JsonBody body;
    body.add(QStringLiteral("old_password"), oldPassword).add(QStringLiteral("new_password"), newPassword);
    return transport().done(transport().post(QStringLiteral("/auth/change_password"), body));
}

Task<void> logoutAll()
{
    Api &api = Api::I();
    TaskSource<void> source;
    auto signOut = [&api, source] { api.logout().forwardTo(&api, source); };
    transport()
        .post(QStringLiteral("/auth/logout_all"), JsonBody{})
        .then(&api, [signOut](const QJsonObject &) { signOut(); }, [signOut](const Failure &) { signOut(); });
    return source.task();
}

Task<void> updateProfile(const QString &displayName)
{
    JsonBody body;
    body.add(QStringLiteral("display_name"), displayName);
    return thenRefreshMe(transport().post(QStringLiteral("/profile"), body));
}

Task<void> setAvatarPreset(const QString &preset)
{
    JsonBody body;
    body.add(QStringLiteral("preset"), preset);
    return thenRefreshMe(transport().post(QStringLiteral("/profile/avatar"), body));
}

Task<void> setAvatarImage(const QByteArray &bytes)
{
    return thenRefreshMe(transport().postBytes(QStringLiteral("/profile/avatar"), bytes, "image/jpeg",
                                               std::chrono::duration_cast<std::chrono::milliseconds>(kAvatarImageTimeout)));
}

} // namespace PersonalApi
