#pragma once

// The orders area of the server: the orders list, one order and its workflow actions,
// the catalogues and services of the new-order form, and the proposals.

#include "json_body.h"
#include "task.h"

#include <QJsonArray>
#include <QJsonObject>

namespace OrdersApi {

// The orders the server shows to this session ("orders" of GET /orders).
Task<QJsonArray> orders();
Task<QJsonObject> orderDetail(int orderId);
// Workflow actions; their answers are only success or failure (printPhoto may carry "wage").
Task<QJsonObject> takeDesign(int orderId);
Task<QJsonObject> takePrint(int orderId);
Task<QJsonObject> startDesign(int orderId);
Task<QJsonObject> startPrint(int orderId);
Task<QJsonObject> designFinish(int orderId);
Task<QJsonObject> printFinish(int orderId);
Task<QJsonObject> designPdf(int orderId, const QByteArray &pdf, const QString &fileName);
Task<QJsonObject> printPhoto(int orderId, const QByteArray &image);
// "implant_systems" and "surgical_kits".
Task<QJsonObject> catalogs();
// The services catalogue ("services"); a missing list is an empty one.
Task<QJsonArray> services();
Task<QJsonObject> createOrder(const JsonBody &order);
// Sends every proposal at once and marks the proposals step done.
Task<void> sendProposals(int orderId, const QList<JsonBody> &proposals);

} // namespace OrdersApi
