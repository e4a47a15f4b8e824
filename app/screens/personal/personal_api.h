#pragma once

// The personal area of the server: what a signed-in user sees of their own (the
// unread count, and the dashboard, finance, notifications, sessions and profile).

#include "core/task.h"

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
Task<QJsonObject> dashboard();
// The user's own money record (GET /finance).
Task<QJsonObject> finance();

// The latest 50 notifications, as the server orders them; a missing list is empty.
Task<QJsonArray> notifications();
// Marks every notification of the user read.
Task<void> notifMarkRead();

// The user's open sessions on every device ("sessions" of GET /auth/sessions).
Task<QJsonArray> sessions();
// The server closes the user's other sessions when it accepts the new password.
Task<void> changePassword(const QString &oldPassword, const QString &newPassword);
// Asks the server to close every session of the user, then signs out locally
// whatever the server said: it never fails on the server's account.
Task<void> logoutAll();

// Each profile change re-reads the session's profile (Api::refreshMe) once the server
// has accepted it, so the new name and avatar show everywhere.
Task<void> updateProfile(const QString &displayName);
// A brand avatar by its reference, "brand:{mark}-{tone}" (see profile_edit.h).
Task<void> setAvatarPreset(const QString &preset);
// An own picture, sent as it is: raw bytes declared "image/jpeg" whatever their format
// (the server decodes them), with kAvatarImageTimeout to arrive.
Task<void> setAvatarImage(const QByteArray &bytes);
inline constexpr std::chrono::seconds kAvatarImageTimeout{120};

} // namespace PersonalApi
