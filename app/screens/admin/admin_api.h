#pragma once

// The administration area of the server: doctors and their unpaid jobs with payments,
// workers, user accounts, the system settings with the approvers, and the technical
// order an administrator opens for a doctor who does not use the bot.

#include "core/task.h"
#include "net/action_key.h"
#include "net/json_body.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AdminApi {

// The doctors ("doctors"; missing or null gives an empty list).
Task<QJsonArray> adminDoctors();
// One doctor's debt: "total_debt", "opening_debt", "jobs". The telephone travels as one
// path segment, percent-encoded ("+" and "/" included).
Task<QJsonObject> adminDoctorDebtJobs(const QString &phone);
// A payment on one order: "summa" always written with a fraction (5 → 5.0), "turi"
// "naqd" or "karta". The answer carries "paid", "remainder" and "notified".
Task<QJsonObject> orderPayment(qint64 orderId, const QString &kind, double amount);
// The workers ("workers"; missing gives an empty list).
Task<QJsonArray> adminWorkers();

// The users of one record role ("" for all; the role travels as an encoded query
// value): "users" and "counts".
Task<QJsonObject> adminUsers(const QString &role);
Task<QJsonObject> adminUserAdd(const JsonBody &fields);
// "warning" and "note" of the answer.
Task<QJsonObject> adminUserEdit(qint64 id, const JsonBody &fields);
Task<QJsonObject> adminUserToggle(qint64 id);

// "settings", "approvers", "approver_candidates".
Task<QJsonObject> adminSettings();
// The server changes only the keys sent; the answer's "updated" counts the changes.
// A retry of the same save passes the same key.
Task<QJsonObject> adminSettingsUpdate(const JsonBody &values, const ActionKey &key = ActionKey());

// POST /orders/tech: "order_no" and "tg_sent".
Task<QJsonObject> createTechOrder(const JsonBody &order);

// The path of a doctor's debt, the telephone encoded as one segment.
QString debtJobsPath(const QString &phone);
// The users path with "?role=" and the encoded role when the role is not empty.
QString usersPath(const QString &role);

} // namespace AdminApi
