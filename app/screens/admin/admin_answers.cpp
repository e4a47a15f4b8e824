/*
 * Turns the JSON rows of the administration answers into plain records, and turns typed values
 * back into request bodies. Decoding runs one way: a row goes in, a record with its nested lists
 * comes out, and nothing is kept between calls. A user makes the round trip: decodeUserRecord
 * gives the record, userDraftFrom makes a draft of it, and userCreateBody or userEditBody writes
 * the draft out with its texts trimmed.
 */
#include "screens/admin/admin_answers.h"

#include <limits>

namespace {

// A whole number, or none for anything else (null, missing, a fraction, words).
std::optional<qint64> wholeOrNone(const JsonRow &row, const char *key)
{
    // The lowest qint64 stands for "no whole number", so that 0 stays a real value: 0 gives an
    // optional holding 0, while a missing key gives none.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    const qint64 number = row.integer(key, none);
    return number == none ? std::nullopt : std::optional<qint64>(number);
}

} // namespace

DoctorRow decodeDoctorRow(const JsonRow &row)
{
    // Designated initialisers must follow the order in which the struct declares its fields, here
    // and in the decoders below.
    return {.name = row.text("ism"), .phone = row.text("telefon"), .clinic = row.text("klinika"), .debt = row.number("qarz")};
}

DebtJob decodeDebtJob(const JsonRow &row)
{
    // The order goes through wholeOrNone because acceptPayment must tell a job without an order
    // from one with a number.
    return {.jobId = row.text("job_id"),
            .orderId = wholeOrNone(row, "order_id"),
            .patient = row.text("patient_name"),
            .total = row.number("jami"),
            .paid = row.number("tolangan"),
            .debt = row.number("qarz"),
            .status = row.text("holat")};
}

DoctorDebt decodeDoctorDebt(const JsonRow &row)
{
    // The totals are taken as the server gives them and are not summed from the jobs.
    return {.total = row.number("total_debt"), .opening = row.number("opening_debt"),
            .jobs = decodeList(row.list("jobs"), decodeDebtJob)};
}

PaymentResult decodePaymentResult(const JsonRow &row)
{
    return {.paid = row.number("paid"), .remainder = row.number("remainder"), .notified = row.flag("notified")};
}

WorkerRow decodeWorkerRow(const JsonRow &row)
{
    return {.name = row.text("ism"), .phone = row.text("telefon"), .telegram = row.flag("tg_bor"),
            .balance = row.number("balans")};
}

UserRecord decodeUserRecord(const JsonRow &row)
{
    // The discount, Telegram id and salary rate are read as text so that an empty one stays apart
    // from "0"; userEditBody depends on that difference.
    return {.id = row.integer("id"),
            .username = row.text("username"),
            .fullName = row.text("full_name"),
            .role = row.text("role"),
            .phone = row.text("telefon"),
            .clinic = row.text("klinika"),
            .discount = row.text("chegirma_percent"),
            .telegramId = row.text("telegram_id"),
            .salaryRate = row.text("oylik_stavka"),
            .salaryMode = row.flag("salary_mode"),
            .active = row.flag("active")};
}

UsersAnswer decodeUsersAnswer(const JsonRow &row)
{
    UsersAnswer answer{.users = decodeList(row.list("users"), decodeUserRecord), .counts = {}};
    // Held in a local so that both iterators of the loop belong to one object that outlives it.
    const QJsonObject counts = row.object("counts").json();
    // A role whose count is not an integer keeps its key with the value 0.
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        answer.counts.insert(it.key(), integerOf(*it).value_or(0));
    return answer;
}

UserEditResult decodeUserEditResult(const JsonRow &row)
{
    return {.warning = row.text("warning"), .note = row.text("note")};
}

Person decodePerson(const JsonRow &row)
{
    return {.id = row.text("id"), .name = row.text("name"), .role = row.text("role")};
}

SettingsAnswer decodeSettingsAnswer(const JsonRow &row)
{
    SettingsAnswer answer{.settings = {},
                          .approvers = decodeList(row.list("approvers"), decodePerson),
                          .candidates = decodeList(row.list("approver_candidates"), decodePerson)};
    // A value that is not text (a latitude as a number) is shown in its text form.
    const QJsonObject settings = row.object("settings").json();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        answer.settings.insert(it.key(), textOf(*it));
    return answer;
}

SettingsSaved decodeSettingsSaved(const JsonRow &row)
{
    return {.updated = row.integer("updated")};
}

// ---- What is sent --------------------------------------------------------------------

UserDraft userDraftFrom(const UserRecord &user)
{
    // The record's id and active flag have no place in the draft, so a caller that saves an edit
    // must keep the id itself.
    UserDraft d;
    d.role = user.role.isEmpty() ? QStringLiteral("doctor") : user.role;
    d.username = user.username;
    d.fullName = user.fullName;
    d.phone = user.phone;
    d.clinic = user.clinic;
    d.discount = user.discount;
    d.telegramId = user.telegramId;
    d.salaryRate = user.salaryRate;
    d.salaryMode = user.salaryMode;
    return d;
}

JsonBody userCreateBody(const UserDraft &d)
{
    JsonBody body;
    // Numbers travel as trimmed text too: " 10 " is sent as "10", and an empty one as "".
    body.add(QStringLiteral("role"), d.role)
        .add(QStringLiteral("username"), d.username.trimmed())
        .add(QStringLiteral("password"), d.password.trimmed())
        .add(QStringLiteral("full_name"), d.fullName.trimmed())
        .add(QStringLiteral("telefon"), d.phone.trimmed())
        .add(QStringLiteral("klinika"), d.clinic.trimmed())
        .add(QStringLiteral("chegirma_percent"), d.discount.trimmed())
        .add(QStringLiteral("telegram_id"), d.telegramId.trimmed())
        .add(QStringLiteral("oylik_stavka"), d.salaryRate.trimmed())
        .add(QStringLiteral("salary_mode"), d.salaryMode);
    return body;
}

JsonBody userEditBody(const UserDraft &d)
{
    JsonBody body;
    body.add(QStringLiteral("username"), d.username.trimmed())
        .add(QStringLiteral("password"), d.password.trimmed())
        .add(QStringLiteral("full_name"), d.fullName.trimmed())
        .add(QStringLiteral("telefon"), d.phone.trimmed())
        .add(QStringLiteral("klinika"), d.clinic.trimmed());
    // An empty number is left out, so the server keeps the stored one.
    const std::pair<QString, QString> numbers[] = {{QStringLiteral("chegirma_percent"), d.discount},
                                                   {QStringLiteral("telegram_id"), d.telegramId},
                                                   {QStringLiteral("oylik_stavka"), d.salaryRate}};
    // The test is made on the trimmed text: "  " is left out, while "0" is sent.
    for (const auto &[key, text] : numbers)
        if (!text.trimmed().isEmpty())
            body.add(key, text.trimmed());
    // Added after the loop, so it stays the last key whichever numbers were left out.
    body.add(QStringLiteral("salary_mode"), d.salaryMode);
    return body;
}

JsonBody settingsBody(const QList<std::pair<QString, QString>> &values)
{
    JsonBody body;
    // An empty value is sent as "" and not skipped, unlike the numbers of userEditBody.
    for (const auto &[key, text] : values)
        body.add(key, text.trimmed());
    return body;
}

JsonBody approversBody(const QStringList &ids)
{
    // Ids "12" and "34" give "12,34"; an empty list still sends the key, with an empty text.
    return JsonBody{{QStringLiteral("admin_users"), ids.join(QLatin1Char(','))}};
}
