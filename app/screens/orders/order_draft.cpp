/*
 * Turns a kept new order into a created one, one file at a time. The form is written to JSON and
 * read back field by field, and `finishOrderDraft` starts a chain in which `step` and `uploadNext`
 * call each other until no file lacks an upload id. Progress lives in the transfer journal, not in
 * memory: each pass reads the draft again, so a later call with the same key picks up where the
 * last one stopped.
 */
#include "screens/orders/order_draft.h"

#include "api.h"
#include "core/json_text.h"
#include "net/action_key.h"
#include "screens/orders/orders_api.h"

#include <QPointer>

#include <memory>

QJsonObject newOrderFormJson(const NewOrderForm &form)
{
    QJsonObject json{{QStringLiteral("print_only"), form.printOnly},
                     {QStringLiteral("patient_name"), form.patientName},
                     {QStringLiteral("note"), form.note}};
    // An unset choice leaves its key out, while a set but empty one is written as "", so reading
    // back keeps the two apart.
    auto put = [&json](const QString &key, const std::optional<QString> &value) {
        if (value)
            json.insert(key, *value);
    };
    put(QStringLiteral("implant_system"), form.implantSystem);
    put(QStringLiteral("surgical_kit"), form.surgicalKit);
    put(QStringLiteral("print_service"), form.printService);
    if (form.date)
        json.insert(QStringLiteral("date"), form.date->toString(Qt::ISODate));
    if (form.time)
        json.insert(QStringLiteral("time"), form.time->toString(QStringLiteral("HH:mm")));
    return json;
}

std::optional<NewOrderForm> newOrderFormFrom(const QJsonObject &json)
{
    // `newOrderFormJson` writes this field even when it is empty, so its absence as a text marks
    // an object that is no form.
    const QJsonValue patient = json.value(QLatin1String("patient_name"));
    if (!patient.isString())
        return std::nullopt;
    NewOrderForm form;
    form.printOnly = json.value(QLatin1String("print_only")).toBool();
    form.patientName = patient.toString();
    form.note = json.value(QLatin1String("note")).toString();
    auto text = [&json](const char *key) -> std::optional<QString> {
        const QJsonValue value = json.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    form.implantSystem = text("implant_system");
    form.surgicalKit = text("surgical_kit");
    form.printService = text("print_service");
    // A date or time that doesn't parse, such as "25:00", is left unset and the rest of the form
    // still loads.
    if (const auto date = text("date")) {
        const QDate parsed = QDate::fromString(*date, Qt::ISODate);
        if (parsed.isValid())
            form.date = parsed;
    }
    if (const auto time = text("time")) {
        const QTime parsed = QTime::fromString(*time, QStringLiteral("HH:mm"));
        if (parsed.isValid())
            form.time = parsed;
    }
    return form;
}

// One empty id makes the whole result nothing; a draft without files gives an empty list, which
// still lets the order be created.
std::optional<QStringList> draftUploadIds(const OrderDraft &draft)
{
    QStringList ids;
    for (const OrderDraft::File &file : draft.files) {
        if (file.uploadId.isEmpty())
            return std::nullopt;
        ids << file.uploadId;
    }
    return ids;
}

namespace {

// Shared by the callbacks of one run, which keep it alive between uploads.
struct DraftRun {
    QString key;
    QPointer<QObject> context;
    DraftProgress progress;
    TaskSource<CreatedOrder> source;
};

void step(const std::shared_ptr<DraftRun> &run);

void uploadNext(const std::shared_ptr<DraftRun> &run, const OrderDraft &draft, qsizetype index)
{
    TransferJournal &journal = Api::I().transferJournal();
    const OrderDraft::File &file = draft.files.at(index);
    Task<QString> upload = [&] {
        // Kept uploads are matched by path; a new one is given the draft's key, under which this
        // search looks.
        for (const UploadEntry &kept : journal.uploadsOf(draft.key)) {
            if (kept.path == file.path)
                return Api::I().resumeUpload(kept.key, run->context, run->progress.onProgress, run->progress.onStatus);
        }
        return Api::I().uploadFile(file.path, file.kind, run->context, run->progress.onProgress,
                                   run->progress.onStatus, std::nullopt, draft.key);
    }();
    upload.then(run->context, [run, index](const QString &uploadId) {
        TransferJournal &journal = Api::I().transferJournal();
        // The draft may have changed or gone during the upload, so the id goes into a fresh copy,
        // and `step` then decides whether to go on.
        if (std::optional<OrderDraft> now = journal.draft(run->key); now && index < now->files.size()) {
            now->files[index].uploadId = uploadId;
            journal.put(*now);
        }
        step(run);
    }, run->source.rejecter());
}

// Runs again after each upload. With ids "a", "", "b" the first pass uploads index 1, and the
// second finds no gap and creates the order.
void step(const std::shared_ptr<DraftRun> &run)
{
    TransferJournal &journal = Api::I().transferJournal();
    std::optional<OrderDraft> draft = journal.draft(run->key);
    // Another user's draft is reported as not found, also when the user changes between two
    // uploads.
    if (!draft || !(draft->owner == Api::I().transferOwner())) {
        run->source.reject(Failure::file(QStringLiteral("Saqlangan buyurtma topilmadi")));
        return;
    }
    const std::optional<NewOrderForm> form = newOrderFormFrom(draft->form);
    if (!form) {
        run->source.reject(Failure::format(QStringLiteral("Saqlangan buyurtmani o'qib bo'lmadi")));
        return;
    }
    for (qsizetype i = 0; i < draft->files.size(); ++i) {
        if (draft->files.at(i).uploadId.isEmpty()) {
            uploadNext(run, *draft, i);
            return;
        }
    }
    // The key is kept before the request leaves: a creation that reached the server
    // before the program stopped is answered again, not made twice.
    if (draft->sendKey.isEmpty()) {
        draft->sendKey = ActionKey().text();
        journal.put(*draft);
    }
    // The loop above returned if any id was empty, so the list of ids has a value here.
    const JsonBody body = newOrderBody(*form, *draftUploadIds(*draft));
    OrdersApi::createOrder(body, ActionKey::fromText(draft->sendKey))
        .then(run->context, [run](const QJsonObject &answer) {
            // Only an answered creation drops the draft; a failure keeps it along with its
            // `sendKey`, which the next attempt sends again.
            Api::I().transferJournal().remove(run->key);
            run->source.resolve(decodeCreatedOrder(answer));
        }, run->source.rejecter());
}

} // namespace

Task<CreatedOrder> finishOrderDraft(const QString &key, QObject *context, DraftProgress progress)
{
    auto run = std::make_shared<DraftRun>();
    run->key = key;
    run->context = context;
    run->progress = std::move(progress);
    // An unknown key is rejected within this call, before the caller has the task.
    step(run);
    return run->source.task();
}
