#pragma once

// The lab's doctors with what each owes (DoctorsScreen, plain or payment mode) and one
// doctor's unpaid jobs with the payment taken for one job at a time (DoctorDebtScreen).
// The client does no money arithmetic: totals, debts and remainders come from the server.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The doctors shown, in the server's order: in payment mode only those whose "qarz" is
// above 0 (all of them when none is), then those whose "ism", "telefon" or "klinika"
// contains the trimmed query, ignoring case.
QJsonArray filterDoctors(const QJsonArray &doctors, bool paymentMode, const QString &query);

// "ism", else "telefon", else "".
QString doctorName(const QJsonObject &doctor);
// True when the doctor owes something: "qarz" above 0 (missing, 0 or negative is not).
bool inDebt(const QJsonObject &doctor);

// A job card's title: "{job_id}", then " · " and the patient when there is one.
QString jobTitle(const QJsonObject &job);
// "Jami {jami} · To'langan {tolangan} · {holat}", amounts as "{n} so'm".
QString jobSubtitle(const QJsonObject &job);

// The amount field's first text: the job's "qarz" rounded, ungrouped ("0" when missing).
QString paymentPrefill(const QJsonValue &debt);
// The typed amount when it is a number above 0; letters, 0 and negatives give none.
std::optional<double> paymentAmount(const QString &text);
// "To'lov qabul qilindi: {paid}", the refused remainder when there is one, and whether
// the doctor was told by Telegram.
QString paymentMessage(const QJsonObject &answer);
