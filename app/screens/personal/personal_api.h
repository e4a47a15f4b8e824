#pragma once

// The personal area of the server: what a signed-in user sees of their own (the
// unread count, and the dashboard, finance, notifications, sessions and profile).

#include "core/task.h"
#include "net/action_key.h"
#include "net/json_body.h"
#include "screens/personal/personal_answers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace PersonalApi {

// The number of unread notifications. Never fails: every failure, 401 included,
// gives 0, so that the shell's poll can never sign anyone out.
Task<int> notifUnreadCount();

// The home page's summary record (GET /dashboard).
Task<DashboardAnswer> dashboard();
// The user's own money record (GET /finance).
Task<FinanceAnswer> finance();

// The latest 50 notifications, as the server orders them; a missing list is empty.
Task<QList<Notification>> notifications();
// Marks every notification of the user read.
Task<void> notifMarkRead();

// The user's open sessions on every device ("sessions" of GET /auth/sessions).
Task<QList<Session>> sessions();
// The body of a password change: the current password exactly as typed, the new one
// as given.
JsonBody changePasswordBody(const QString &oldPassword, const QString &newPassword);
// The server closes the user's other sessions when it accepts the new password. A
// retry of the same change carries the same `action`, so that a change that reached
// the server is not refused the second time as a wrong current password.
Task<QJsonObject> changePassword(const QString &oldPassword, const QString &newPassword,
                                 const ActionKey &action = ActionKey());
// Asks the server to close every session of the user, then signs out locally
// whatever the server said: it never fails on the server's account.
Task<void> logoutAll();

// Each profile change re-reads the session's profile (Api::refreshMe) once the server
// has accepted it, so the new name and avatar show everywhere.
JsonBody updateProfileBody(const QString &displayName);
Task<void> updateProfile(const QString &displayName, const ActionKey &action = ActionKey());
// A brand avatar by its reference, "brand:{mark}-{tone}" (see profile_edit.h).
Task<void> setAvatarPreset(const QString &preset);
// An own picture, sent as it is: raw bytes declared "image/jpeg" whatever their format
// (the server decodes them), with kAvatarImageTimeout to arrive.
Task<void> setAvatarImage(const QByteArray &bytes);
inline constexpr std::chrono::seconds kAvatarImageTimeout{120};

} // namespace PersonalApi
