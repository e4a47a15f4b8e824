#pragma once

// What the administration pages read from the server and what they send to it. Each
// answer is decoded once, here, by the missing-value rules of json_text.h (missing or
// null: the empty text, 0, false, an empty list); the pages read fields. The request
// bodies are built here from typed values, in the key order the server expects.

#include "core/json_text.h"
#include "net/json_body.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// ---- Doctors and their debts ----------------------------------------------------------

// One doctor of "/admin/doctors".
struct DoctorRow {
    QString name;    // "ism"
    QString phone;   // "telefon": also the doctor's key in the debt path
    QString clinic;  // "klinika"
    double debt = 0; // "qarz"
};
DoctorRow decodeDoctorRow(const JsonRow &row);

// One unpaid job of a doctor.
struct DebtJob {
    QString jobId;                 // "job_id", a text or a number, as people see it
    std::optional<qint64> orderId; // "order_id"; none when the job has no order (or no whole number)
    QString patient;               // "patient_name"
    double total = 0;              // "jami"
    double paid = 0;               // "tolangan"
    double debt = 0;               // "qarz"
    QString status;                // "holat", shown as it comes
};
DebtJob decodeDebtJob(const JsonRow &row);

// One doctor's debt: the whole, the part from before the system, the unpaid jobs.
struct DoctorDebt {
    double total = 0;   // "total_debt"
    double opening = 0; // "opening_debt"
    QList<DebtJob> jobs;
};
DoctorDebt decodeDoctorDebt(const JsonRow &row);

// What the server took of a payment and what it refused.
struct PaymentResult {
    double paid = 0;
    double remainder = 0;
    bool notified = false; // the doctor was told by Telegram
};
PaymentResult decodePaymentResult(const JsonRow &row);

// ---- Workers -------------------------------------------------------------------------

struct WorkerRow {
    QString name;          // "ism"
    QString phone;         // "telefon"
    bool telegram = false; // "tg_bor": the worker's Telegram is linked
    double balance = 0;    // "balans": what the lab owes the worker
};
WorkerRow decodeWorkerRow(const JsonRow &row);

// ---- Users ---------------------------------------------------------------------------

struct UserRecord {
    qint64 id = 0;
    QString username;
    QString fullName;   // "full_name"
    QString role;       // as the records write it ("super_admin" with an underscore)
    QString phone;      // "telefon"
    QString clinic;     // "klinika"
    QString discount;   // "chegirma_percent", in text form
    QString telegramId; // "telegram_id", in text form
    QString salaryRate; // "oylik_stavka", in text form
    bool salaryMode = false;
    bool active = false;
};
UserRecord decodeUserRecord(const JsonRow &row);

struct UsersAnswer {
    QList<UserRecord> users;
    QHash<QString, qint64> counts; // role code → number of users; a role not listed has 0

    qint64 count(const QString &role) const { return counts.value(role, 0); }
};
UsersAnswer decodeUsersAnswer(const JsonRow &row);

// The edit's answer: a warning or a note for the administrator, both optional.
struct UserEditResult {
    QString warning;
    QString note;
};
UserEditResult decodeUserEditResult(const JsonRow &row);

// ---- System settings -----------------------------------------------------------------

// An approver, or someone who may become one.
struct Person {
    QString id; // the Telegram identifier in text form, whatever JSON value it came as
    QString name;
    QString role; // may be empty
};
Person decodePerson(const JsonRow &row);

struct SettingsAnswer {
    QHash<QString, QString> settings; // setting key → value in text form
    QList<Person> approvers;
    QList<Person> candidates; // "approver_candidates"

    // The value of a setting, "" when the answer has none.
    QString setting(const QString &key) const { return settings.value(key); }
};
SettingsAnswer decodeSettingsAnswer(const JsonRow &row);

// A save's answer: how many settings changed.
struct SettingsSaved {
    qint64 updated = 0;
};
SettingsSaved decodeSettingsSaved(const JsonRow &row);

// ---- What is sent --------------------------------------------------------------------

// What the user dialog holds; every field is kept while the role hides it.
struct UserDraft {
    QString role = QStringLiteral("doctor");
    QString username, password, fullName, phone, clinic, discount, telegramId, salaryRate;
    bool salaryMode = false;
};
// The dialog's first values for an existing user (the role "doctor" when missing; the
// password always empty).
UserDraft userDraftFrom(const UserRecord &user);
// Creation: every field trimmed and sent as text, also those the role hides.
JsonBody userCreateBody(const UserDraft &draft);
// Edit: the texts always (an empty password keeps the old one), the three numbers only
// when not empty, the salary switch always; never the role.
JsonBody userEditBody(const UserDraft &draft);

// The save of the settings: every key given, in order, with its text trimmed.
JsonBody settingsBody(const QList<std::pair<QString, QString>> &values);
// The approvers' setting: the ids joined by "," with no spaces.
JsonBody approversBody(const QStringList &ids);
