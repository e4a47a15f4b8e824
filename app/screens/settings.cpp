/*
 * Rules for the security page's texts: whether a new password may be sent and in what form, and
 * how one session's JSON object becomes a row's title, subtitle and icon. Nothing here keeps
 * state.
 */
#include "screens/settings.h"

#include "json_text.h"

QString passwordProblem(const QString &newPassword, const QString &repeat)
{
    if (newPassword != repeat)
        return QStringLiteral("Yangi parollar mos emas");
    // Measured on the trimmed form, the one that is sent: "  abc12  " counts as 5 and is refused.
    if (passwordToSend(newPassword).size() < 6)
        return QStringLiteral("Yangi parol kamida 6 belgi");
    return {};
}

QString passwordToSend(const QString &newPassword)
{
    return newPassword.trimmed();
}

QString sessionTitle(const QJsonObject &session)
{
    const QString device = textOf(session.value(QLatin1String("device")));
    return isTrue(session.value(QLatin1String("current"))) ? device + QStringLiteral("  (shu qurilma)") : device;
}

QString sessionSubtitle(const QJsonObject &session)
{
    return QStringLiteral("Oxirgi: ") + textOf(session.value(QLatin1String("last_used_at")));
}

Icon sessionIcon(const QJsonObject &session)
{
    return isTrue(session.value(QLatin1String("current"))) ? Icon::PhoneAndroid : Icon::Devices;
}
