/*
 * Builds the paths and bodies of the orders requests and passes them to the transport held by the
 * Api singleton; nothing is stored here. Reads go out as GET, changes as POST, and the caller's
 * ActionKey is handed on untouched. Most answers come back as raw JSON objects, while the two list
 * calls unwrap the array under its key. The two uploads send raw bytes instead of a JSON body and
 * set their own timeout.
 */
#include "screens/orders/orders_api.h"

#include "api.h"

#include <QUrl>

using namespace std::chrono_literals;

namespace {

// Five minutes, passed only by the PDF and photo uploads; the other requests here name no timeout.
constexpr auto kRawPostTimeout = 300s;

Transport &transport()
{
    return Api::I().transport();
}

// Posts an empty JSON body, since the path says it all: order 12 with "take_print" goes to
// /orders/12/take_print. `step` enters the path unescaped, so pass plain ASCII literals.
Task<QJsonObject> orderAction(int orderId, const char *step, const ActionKey &action)
{
    return transport().post(QStringLiteral("/orders/%1/%2").arg(orderId).arg(QLatin1String(step)), JsonBody{}, action);
}

} // namespace

namespace OrdersApi {

Task<QJsonArray> orders()
{
    return transport().listUnder(transport().get(QStringLiteral("/orders")), QStringLiteral("orders"), false);
}

Task<QJsonObject> orderDetail(int orderId)
{
    return transport().get(QStringLiteral("/orders/%1").arg(orderId));
}

// Separate overloads instead of a default argument: a default does not change a function's type,
// so a table of one-argument functions could not hold the two-argument form.
Task<QJsonObject> takeDesign(int orderId) { return orderAction(orderId, "take_design", ActionKey()); }
Task<QJsonObject> takeDesign(int orderId, const ActionKey &action) { return orderAction(orderId, "take_design", action); }
Task<QJsonObject> takePrint(int orderId) { return orderAction(orderId, "take_print", ActionKey()); }
Task<QJsonObject> takePrint(int orderId, const ActionKey &action) { return orderAction(orderId, "take_print", action); }
Task<QJsonObject> startDesign(int orderId) { return orderAction(orderId, "start_design", ActionKey()); }
Task<QJsonObject> startDesign(int orderId, const ActionKey &action) { return orderAction(orderId, "start_design", action); }
Task<QJsonObject> startPrint(int orderId) { return orderAction(orderId, "start_print", ActionKey()); }
Task<QJsonObject> startPrint(int orderId, const ActionKey &action) { return orderAction(orderId, "start_print", action); }
Task<QJsonObject> designFinish(int orderId) { return orderAction(orderId, "design_finish", ActionKey()); }
Task<QJsonObject> designFinish(int orderId, const ActionKey &action) { return orderAction(orderId, "design_finish", action); }
Task<QJsonObject> printFinish(int orderId) { return orderAction(orderId, "print_finish", ActionKey()); }
Task<QJsonObject> printFinish(int orderId, const ActionKey &action) { return orderAction(orderId, "print_finish", action); }

Task<QJsonObject> designPdf(int orderId, const QByteArray &pdf, const QString &fileName, const ActionKey &action)
{
    // Escaped so that the name stays one query value: "a&b.pdf" becomes "a%26b.pdf". The result is
    // pure ASCII, so fromLatin1 loses nothing.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    // The name must be filled in last: its escapes, such as "%26", look like place markers to a
    // later arg().
    return transport().postBytes(QStringLiteral("/orders/%1/design_pdf?name=%2").arg(orderId).arg(name), pdf,
                                 "application/pdf", kRawPostTimeout, action);
}

Task<QJsonObject> printPhoto(int orderId, const QByteArray &image, const ActionKey &action)
{
    // Declared JPEG whatever the picture's format: the server reads the bytes.
    return transport().postBytes(QStringLiteral("/orders/%1/print_photo").arg(orderId), image, "image/jpeg",
                                 kRawPostTimeout, action);
}

Task<QJsonObject> catalogs()
{
    return transport().get(QStringLiteral("/catalogs"));
}

Task<QJsonArray> services()
{
    // True here, unlike in orders(): an answer without the list gives an empty array.
    return transport().listUnder(transport().get(QStringLiteral("/services")), QStringLiteral("services"), true);
}

Task<QJsonObject> createOrder(const JsonBody &order, const ActionKey &action)
{
    return transport().post(QStringLiteral("/orders"), order, action);
}

Task<QJsonObject> createTechOrder(const JsonBody &order, const ActionKey &action)
{
    return transport().post(QStringLiteral("/orders/tech"), order, action);
}

Task<void> sendProposals(int orderId, const QList<JsonBody> &proposals, const ActionKey &action)
{
    JsonBody body;
    // "done" travels with the proposals, so one request both saves them and closes the step.
    body.add(QStringLiteral("proposals"), proposals).add(QStringLiteral("done"), true);
    return transport().done(transport().post(QStringLiteral("/orders/%1/proposals").arg(orderId), body, action));
}

Task<QJsonObject> approvals()
{
    return transport().get(QStringLiteral("/approvals"));
}

Task<QJsonObject> approvalApprove(qint64 id)
{
    return transport().post(QStringLiteral("/approvals/%1/approve").arg(id), JsonBody{});
}

Task<QJsonObject> approvalReject(qint64 id, const QString &reason)
{
    return transport().post(QStringLiteral("/approvals/%1/reject").arg(id), JsonBody{{QStringLiteral("reason"), reason}});
}

} // namespace OrdersApi
