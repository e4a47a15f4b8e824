#pragma once

// The user's own money: a doctor's debts and payments, a worker's balance and pay
// history, or the lab's month income, total debt, largest debtors and latest payments
// for administrators. Tables from kFinanceTableFrom wide, simple rows below.

#include "screens/personal/personal_answers.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

// The tables from this width of the page on, the rows below it.
inline constexpr int kFinanceTableFrom = 700;

enum class FinanceView { Doctor, Worker, Admin };
// "doctor" and "worker" have their own views; anything else (also none) is the
// administrators' view.
FinanceView financeViewFor(const FinanceAnswer &data);

// A doctor's narrow order row: "Jami: {jami} · To'landi: {tolangan}", amounts in so'm.
QString doctorOrderSubtitle(const FinanceJob &order);
// A payment's narrow title "{summa} · {who}" (amount in so'm; `who` is the payment's
// kind for a doctor, the doctor for administrators) and subtitle "{job_id} · {vaqt}"
// (a part the server left out is left out with its separator).
QString paymentTitle(const FinancePayment &payment, const QString &who);
QString paymentSubtitle(const FinancePayment &payment);

class PageBody;
class PageLoad;
class QVBoxLayout;

class FinanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit FinanceScreen(QWidget *parent = nullptr);
    ~FinanceScreen() override;

    const std::optional<FinanceAnswer> &data() const { return data_; }
    PageBody *body() const { return body_; }
    // True while the lists are tables (the page is at least kFinanceTableFrom wide).
    bool isWide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void redraw();
    void doctor();
    void worker();
    void admin();
    void summary(QWidget *first, QWidget *second);
    void title(const QString &text);
    void add(QWidget *widget);

    std::optional<FinanceAnswer> data_;
    bool wide_ = false;
    PageBody *body_;
    std::unique_ptr<PageLoad> load_;
    QVBoxLayout *column_;
};
