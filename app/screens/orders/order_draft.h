#pragma once

// A new order kept in the transfer journal (OrderDraft) from its send until it is made,
// so that an upload cut off by the end of the program can still send its order after
// a restart, with the key it was (or would have been) sent with: never twice.
//
//   start ──► a file without an upload id? ──yes──► go on with its kept upload,
//                    │                               or upload it afresh ──► (again)
//                    no
//                    ▼
//             create the order with the kept Idempotency-Key ──► drop the draft

#include "core/task.h"
#include "screens/orders/new_order.h"
#include "transfer/transfer_journal.h"

#include <QJsonObject>

#include <functional>
#include <optional>

// The form's fields as the journal keeps them, and back; nothing when the kept
// object is not a form (an entry of another version, or damaged).
QJsonObject newOrderFormJson(const NewOrderForm &form);
std::optional<NewOrderForm> newOrderFormFrom(const QJsonObject &json);

// The files' upload ids in order, once every file has one.
std::optional<QStringList> draftUploadIds(const OrderDraft &draft);

struct DraftProgress {
    std::function<void(qint64 done, qint64 total)> onProgress; // of the file under way
    std::function<void(const QString &text)> onStatus;
};

// Finishes the kept new order `key` of the signed-in user: each file still without an
// upload id goes on with its kept upload (or is uploaded afresh), in order, each
// result kept as it comes; then the order is created with the draft's key, and the
// draft is dropped. A failure leaves the draft kept (with what was done).
Task<CreatedOrder> finishOrderDraft(const QString &key, QObject *context, DraftProgress progress);
