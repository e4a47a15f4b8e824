/*
 * Maps each administration request to its path, query and body, and hands it to the shared
 * transport. The functions keep no state and check no arguments; they return the transport's task,
 * so failures reach the caller through it. Text that goes into a path or query passes through
 * encoded() first.
 */
#include "screens/admin/admin_api.h"

#include "api.h"

#include <QUrl>

namespace {

Transport &transport()
{
    return Api::I().transport();
}

// Every byte outside the unreserved set encoded: "+" (a space to some servers), "/"
// (a new segment) and "?" or "#" must reach the server as the data they are.
QString encoded(const QString &value)
{
    // The encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

namespace AdminApi {

QString debtJobsPath(const QString &phone)
{
    // "+998/1" becomes "/admin/doctors/%2B998%2F1/debt_jobs". Only one arg() may be used here: a
    // second one would take the "%2" of the encoded text for a place marker.
    return QStringLiteral("/admin/doctors/%1/debt_jobs").arg(encoded(phone));
}

QString usersPath(const QString &role)
{
    return role.isEmpty() ? QStringLiteral("/admin/users") : QStringLiteral("/admin/users?role=") + encoded(role);
}

Task<QJsonArray> adminDoctors()
{
    return transport().listUnder(transport().get(QStringLiteral("/admin/doctors")), QStringLiteral("doctors"), true);
}

Task<QJsonObject> adminDoctorDebtJobs(const QString &phone)
{
    return transport().get(debtJobsPath(phone));
}

Task<QJsonObject> orderPayment(qint64 orderId, const QString &kind, double amount)
{
    JsonBody body;
    body.addDecimal(QStringLiteral("summa"), amount).add(QStringLiteral("turi"), kind);
    return transport().post(QStringLiteral("/orders/%1/payment").arg(orderId), body);
}

Task<QJsonArray> adminWorkers()
{
    return transport().listUnder(transport().get(QStringLiteral("/admin/workers")), QStringLiteral("workers"), true);
}

Task<QJsonObject> adminUsers(const QString &role)
{
    return transport().get(usersPath(role));
}

Task<QJsonObject> adminUserAdd(const JsonBody &fields)
{
    return transport().post(QStringLiteral("/admin/users"), fields);
}

Task<QJsonObject> adminUserEdit(qint64 id, const JsonBody &fields)
{
    return transport().post(QStringLiteral("/admin/users/%1/edit").arg(id), fields);
}

Task<QJsonObject> adminUserToggle(qint64 id)
{
    // The body is empty: the request names the user but not the state wanted.
    return transport().post(QStringLiteral("/admin/users/%1/toggle").arg(id), JsonBody{});
}

Task<QJsonObject> adminSettings()
{
    return transport().get(QStringLiteral("/admin/settings"));
}

Task<QJsonObject> adminSettingsUpdate(const JsonBody &values, const ActionKey &key)
{
    // The default key in the header is built anew at each call, so a caller that means to retry
    // must hold its own key.
    return transport().post(QStringLiteral("/admin/settings"), values, key);
}

Task<QJsonObject> createTechOrder(const JsonBody &order)
{
    return transport().post(QStringLiteral("/orders/tech"), order);
}

} // namespace AdminApi
