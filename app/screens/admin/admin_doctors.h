#pragma once

// The lab's doctors with what each owes (DoctorsScreen, plain or payment mode) and one
// doctor's unpaid jobs with the payment taken for one job at a time (DoctorDebtScreen).
// The client does no money arithmetic: totals, debts and remainders come from the server.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/admin/admin_answers.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class PageBody;
class PageFrame;
class ResponsiveList;
class QVBoxLayout;

// The doctors shown, in the server's order: in payment mode only those in debt (all of
// them when none is), then those whose name, telephone or clinic contains the trimmed
// query, ignoring case.
QList<DoctorRow> filterDoctors(const QList<DoctorRow> &doctors, bool paymentMode, const QString &query);

// The name, else the telephone, else "".
QString doctorName(const DoctorRow &doctor);
// True when the doctor owes something (a debt of 0 or below is nothing owed).
bool inDebt(const DoctorRow &doctor);

// A job card's title: "{job_id}", then " · " and the patient when there is one.
QString jobTitle(const DebtJob &job);
// "Jami {jami} · To'langan {tolangan} · {holat}", amounts as "{n} so'm".
QString jobSubtitle(const DebtJob &job);

// "To'lov qabul qilindi: {paid}", the refused remainder when there is one, and whether
// the doctor was told by Telegram.
QString paymentMessage(const PaymentResult &result);

// ---- Pages ---------------------------------------------------------------------------

// Tables from this width on; cards below it.
constexpr int kDoctorsTableFrom = 600;

class DoctorsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DoctorsScreen(bool paymentMode, QWidget *parent = nullptr);

    bool paymentMode() const { return paymentMode_; }
    const QList<DoctorRow> &shown() const { return shown_; }
    ResponsiveList *list() const { return list_; }
    PageBody *body() const { return body_; }
    // The rows shown, in the table's columns, as CSV.
    QByteArray csv() const;

private:
    Task<void> load();
    void redraw();
    void openDoctor(const DoctorRow &doctor);
    QList<QWidget *> cells(int index) const;
    QWidget *card(int index);

    bool paymentMode_;
    QList<DoctorRow> doctors_;
    QString query_;
    QList<DoctorRow> shown_;
    PageLoad load_;
    PageFrame *frame_;
    PageBody *body_;
    ResponsiveList *list_;
};

class DoctorDebtScreen : public QWidget {
    Q_OBJECT
public:
    DoctorDebtScreen(const QString &phone, const QString &doctorName, QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    bool busy() const { return action_.busy(); }

private:
    Task<void> load();
    void redraw();
    void acceptPayment(const DebtJob &job);

    QString phone_;
    DoctorDebt data_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QWidget *content_;
    QVBoxLayout *column_ = nullptr;
};

// The dark card at the top of the debt page: "Umumiy qarz" and the whole debt.
class DebtSummary : public QFrame {
    Q_OBJECT
public:
    explicit DebtSummary(double total, QWidget *parent = nullptr);
};

struct PaymentChoice {
    double amount = 0; // above 0
    QString kind;      // "naqd" or "karta"
};
// The payment dialog for one job: the amount, prefilled with the job's debt, and the
// kind of payment. "Qabul qilish" stays off while the amount is not a positive number;
// none when the user cancels or dismisses it.
Task<std::optional<PaymentChoice>> askPayment(QWidget *context, const DebtJob &job);
