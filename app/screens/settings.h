#pragma once

// The signed-in user's security page: who is signed in, the password change, the
// open sessions on every device, signing out everywhere, and whether new
// notifications are also shown as desktop alerts.

#include "icons.h"

#include <QJsonObject>
#include <QString>

// The first problem with a new password, checked before anything is sent: the two
// entries differ (compared exactly, blanks included): "Yangi parollar mos emas"; the
// password without its outer blanks is under 6 characters: "Yangi parol kamida 6
// belgi". Empty when there is none.
QString passwordProblem(const QString &newPassword, const QString &repeat);
// The new password as it is sent: without leading and trailing blanks. The current
// password is sent exactly as typed.
QString passwordToSend(const QString &newPassword);

// One session of the list: its title ("device", and "  (shu qurilma)" for the session
// of this program), subtitle ("Oxirgi: {last_used_at}") and icon (a phone for this
// program's session, devices for the others).
QString sessionTitle(const QJsonObject &session);
QString sessionSubtitle(const QJsonObject &session);
Icon sessionIcon(const QJsonObject &session);
