#pragma once

// The user's own money: a doctor's debts and payments, a worker's balance and pay
// history, or the lab's month income, total debt, largest debtors and latest payments
// for administrators. Tables from kFinanceTableFrom wide, simple rows below.

#include <QJsonObject>
#include <QString>

// The tables from this width of the page on, the rows below it.
inline constexpr int kFinanceTableFrom = 700;

enum class FinanceView { Doctor, Worker, Admin };
// "doctor" and "worker" have their own views; anything else (also none) is the
// administrators' view.
FinanceView financeViewFor(const QJsonObject &data);

// A doctor's narrow order row: "Jami: {jami} · To'landi: {tolangan}", amounts in so'm.
QString doctorOrderSubtitle(const QJsonObject &order);
// A payment's narrow title "{summa} · {who}" (amount in so'm) and subtitle "{job_id} ·
// {vaqt}" (a part the server left out is left out with its separator).
QString paymentTitle(const QJsonObject &payment, const char *whoKey);
QString paymentSubtitle(const QJsonObject &payment);
