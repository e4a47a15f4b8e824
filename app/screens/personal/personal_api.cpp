/*
 * Sends the requests of the personal area and turns their answers into tasks with typed results. A
 * read goes out through the shared transport and its JSON is decoded inside the task, so the pages
 * receive ready values. Profile changes pass through one helper that chains a re-read of the
 * session's profile to the accepted change. The unread count and the sign-out everywhere settle a
 * source of their own instead, because there a failed request must still end in an ordinary
 * outcome.
 */
#include "screens/personal/personal_api.h"

#include "api.h"


namespace {

Transport &transport()
{
    return Api::I().transport();
}

// The server accepted a profile change: the session's profile is read again.
Task<void> thenRefreshMe(Task<QJsonObject> change)
{
    // The re-read is chained to the change, not started beside it: a read that overtook the change
    // would bring back the old name or avatar.
    Api &api = Api::I();
    return change.andThen<void>(&api, [&api](const QJsonObject &) { return api.refreshMe(); });
}

} // namespace

namespace PersonalApi {

Task<int> notifUnreadCount()
{
    // Both handlers below hold this source, so whichever of them runs settles the one task that is
    // returned.
    TaskSource<int> source;
    transport().get(QStringLiteral("/notifications/unread_count")).then(&transport(), [source](const QJsonObject &answer) {
        source.resolve(decodeUnreadCount(answer));
    }, [source](const Failure &) { source.resolve(0); }); // the poll never fails, never signs out
    return source.task();
}

Task<DashboardAnswer> dashboard()
{
    return transport().get(QStringLiteral("/dashboard")).map<DashboardAnswer>(&transport(), [](const QJsonObject &answer) {
        return decodeDashboard(answer);
    });
}

Task<FinanceAnswer> finance()
{
    return transport().get(QStringLiteral("/finance")).map<FinanceAnswer>(&transport(), [](const QJsonObject &answer) {
        return decodeFinance(answer);
    });
}

Task<QList<Notification>> notifications()
{
    return transport()
        .listUnder(transport().get(QStringLiteral("/notifications?limit=50")), QStringLiteral("notifications"), true)
        .map<QList<Notification>>(&transport(), [](const QJsonArray &list) { return decodeList(list, decodeNotification); });
}

Task<void> notifMarkRead()
{
    return transport().done(transport().post(QStringLiteral("/notifications/read"), JsonBody{}));
}

Task<QList<Session>> sessions()
{
    return transport()
        .listUnder(transport().get(QStringLiteral("/auth/sessions")), QStringLiteral("sessions"), true)
        .map<QList<Session>>(&transport(), [](const QJsonArray &list) { return decodeList(list, decodeSession); });
}

JsonBody changePasswordBody(const QString &oldPassword, const QString &newPassword)
{
    // The settings page also hands this body's JSON to its FormSend as the content of the change,
    // so the fields added here serve both the request and that content.
    JsonBody body;
    body.add(QStringLiteral("old_password"), oldPassword).add(QStringLiteral("new_password"), newPassword);
    return body;
}

Task<QJsonObject> changePassword(const QString &oldPassword, const QString &newPassword, const ActionKey &action)
{
    return transport().post(QStringLiteral("/auth/change_password"), changePasswordBody(oldPassword, newPassword), action);
}

Task<void> logoutAll()
{
    Api &api = Api::I();
    TaskSource<void> source;
    // Runs after either outcome of the request, and its own result is what settles the returned
    // task. The request thus goes out while the program is still signed in.
    auto signOut = [&api, source] { api.logout().forwardTo(&api, source); };
    transport()
        .post(QStringLiteral("/auth/logout_all"), JsonBody{})
        .then(&api, [signOut](const QJsonObject &) { signOut(); }, [signOut](const Failure &) { signOut(); });
    return source.task();
}

JsonBody updateProfileBody(const QString &displayName)
{
    return JsonBody{{QStringLiteral("display_name"), displayName}};
}

Task<void> updateProfile(const QString &displayName, const ActionKey &action)
{
    return thenRefreshMe(transport().post(QStringLiteral("/profile"), updateProfileBody(displayName), action));
}

Task<void> setAvatarPreset(const QString &preset)
{
    JsonBody body;
    body.add(QStringLiteral("preset"), preset);
    return thenRefreshMe(transport().post(QStringLiteral("/profile/avatar"), body));
}

Task<void> setAvatarImage(const QByteArray &bytes)
{
    // The limit is declared in seconds and passed on in milliseconds: 120 s becomes 120000 ms.
    return thenRefreshMe(transport().postBytes(QStringLiteral("/profile/avatar"), bytes, "image/jpeg",
                                               std::chrono::duration_cast<std::chrono::milliseconds>(kAvatarImageTimeout)));
}

} // namespace PersonalApi
