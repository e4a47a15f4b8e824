#pragma once

// The orders area of the server: the orders list, one order and its workflow actions,
// the catalogues and services of the new-order form, and the proposals.
//
// Every operation that changes something belongs to a user action (ActionKey in
// action_key.h): without one it is a fresh action; a deliberate retry passes the key of
// the attempt it repeats.

#include "net/action_key.h"
#include "net/json_body.h"
#include "core/task.h"

#include <QJsonArray>
#include <QJsonObject>

namespace OrdersApi {

// The orders the server shows to this session ("orders" of GET /orders).
Task<QJsonArray> orders();
Task<QJsonObject> orderDetail(int orderId);
// Workflow actions; their answers are only success or failure (printPhoto may carry "wage").
// The one-argument forms (a fresh action each call) are what the order page's action
// table points to.
Task<QJsonObject> takeDesign(int orderId);
Task<QJsonObject> takeDesign(int orderId, const ActionKey &action);
Task<QJsonObject> takePrint(int orderId);
Task<QJsonObject> takePrint(int orderId, const ActionKey &action);
Task<QJsonObject> startDesign(int orderId);
Task<QJsonObject> startDesign(int orderId, const ActionKey &action);
Task<QJsonObject> startPrint(int orderId);
Task<QJsonObject> startPrint(int orderId, const ActionKey &action);
Task<QJsonObject> designFinish(int orderId);
Task<QJsonObject> designFinish(int orderId, const ActionKey &action);
Task<QJsonObject> printFinish(int orderId);
Task<QJsonObject> printFinish(int orderId, const ActionKey &action);
Task<QJsonObject> designPdf(int orderId, const QByteArray &pdf, const QString &fileName,
                            const ActionKey &action = ActionKey());
Task<QJsonObject> printPhoto(int orderId, const QByteArray &image, const ActionKey &action = ActionKey());
// "implant_systems" and "surgical_kits".
Task<QJsonObject> catalogs();
// The services catalogue ("services"); a missing list is an empty one.
Task<QJsonArray> services();
Task<QJsonObject> createOrder(const JsonBody &order, const ActionKey &action = ActionKey());
// A technical order for a doctor without the bot (POST /orders/tech).
Task<QJsonObject> createTechOrder(const JsonBody &order, const ActionKey &action);
// Sends every proposal at once and marks the proposals step done.
Task<void> sendProposals(int orderId, const QList<JsonBody> &proposals, const ActionKey &action = ActionKey());

// ---- Design approvals ------------------------------------------------------------
// GET /approvals: the PDFs waiting for review (decodeApprovals).
Task<QJsonObject> approvals();
// POST /approvals/{id}/approve with an empty object.
Task<QJsonObject> approvalApprove(qint64 id);
// POST /approvals/{id}/reject with {"reason"}.
Task<QJsonObject> approvalReject(qint64 id, const QString &reason);

} // namespace OrdersApi
