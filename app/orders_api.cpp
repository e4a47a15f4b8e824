/*
 * Turns each orders operation into one request on the Transport that Api owns, and hands back its
 * task. Reads go through get, so a kept answer may stand in when the server is unreachable;
 * changes go through post or postBytes. No state is held here.
 */
#include "orders_api.h"

#include "api.h"

#include <QUrl>

using namespace std::chrono_literals;

namespace {

constexpr auto kRawPostTimeout = 300s;

Transport &transport()
{
    return Api::I().transport();
}

Task<QJsonObject> orderAction(int orderId, const char *action)
{
    // The empty body is sent as {}. No action key is passed, so calling again counts as a new
    // action, not a repeat of the first.
    return transport().post(QStringLiteral("/orders/%1/%2").arg(orderId).arg(QLatin1String(action)), JsonBody{});
}

} // namespace

namespace OrdersApi {

Task<QJsonArray> orders()
{
    // With false, an answer without an "orders" list fails instead of looking like an empty list.
    return transport().listUnder(transport().get(QStringLiteral("/orders")), QStringLiteral("orders"), false);
}

Task<QJsonObject> orderDetail(int orderId)
{
    return transport().get(QStringLiteral("/orders/%1").arg(orderId));
}

Task<QJsonObject> takeDesign(int orderId) { return orderAction(orderId, "take_design"); }
Task<QJsonObject> takePrint(int orderId) { return orderAction(orderId, "take_print"); }
Task<QJsonObject> startDesign(int orderId) { return orderAction(orderId, "start_design"); }
Task<QJsonObject> startPrint(int orderId) { return orderAction(orderId, "start_print"); }
Task<QJsonObject> designFinish(int orderId) { return orderAction(orderId, "design_finish"); }
Task<QJsonObject> printFinish(int orderId) { return orderAction(orderId, "print_finish"); }

Task<QJsonObject> designPdf(int orderId, const QByteArray &pdf, const QString &fileName)
{
    // Encoding keeps a space or & in the name from breaking the query: "a b.pdf" becomes
    // a%20b.pdf. The result is plain ASCII, so fromLatin1 loses nothing.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    // The name must be filled in last: a later arg() would take a %20 inside it for a placeholder.
    return transport().postBytes(QStringLiteral("/orders/%1/design_pdf?name=%2").arg(orderId).arg(name), pdf,
                                 "application/pdf", kRawPostTimeout);
}

Task<QJsonObject> printPhoto(int orderId, const QByteArray &image)
{
    // Declared JPEG whatever the picture's format: the server reads the bytes.
    return transport().postBytes(QStringLiteral("/orders/%1/print_photo").arg(orderId), image, "image/jpeg",
                                 kRawPostTimeout);
}

Task<QJsonObject> catalogs()
{
    return transport().get(QStringLiteral("/catalogs"));
}

Task<QJsonArray> services()
{
    return transport().listUnder(transport().get(QStringLiteral("/services")), QStringLiteral("services"), true);
}

Task<QJsonObject> createOrder(const JsonBody &order)
{
    return transport().post(QStringLiteral("/orders"), order);
}

Task<void> sendProposals(int orderId, const QList<JsonBody> &proposals)
{
    JsonBody body;
    // Gives {"proposals":[...],"done":true} in that order; an empty list still sends [] and marks
    // the step done.
    body.add(QStringLiteral("proposals"), proposals).add(QStringLiteral("done"), true);
    return transport().done(transport().post(QStringLiteral("/orders/%1/proposals").arg(orderId), body));
}

} // namespace OrdersApi
