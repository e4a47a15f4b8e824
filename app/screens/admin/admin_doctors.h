#pragma once

// The lab's doctors with what each owes (DoctorsScreen, plain or payment mode) and one
// doctor's unpaid jobs with the payment taken for one job at a time (DoctorDebtScreen).
// The client does no money arithmetic: totals, debts and remainders come from the server.

#include "kit/page_action.h"
#include "kit/page_load.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class PageBody;
class PageFrame;
class ResponsiveList;
class QVBoxLayout;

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

// ---- Pages ---------------------------------------------------------------------------

// Tables from this width on; cards below it.
constexpr int kDoctorsTableFrom = 600;

class DoctorsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DoctorsScreen(bool paymentMode, QWidget *parent = nullptr);

    bool paymentMode() const { return paymentMode_; }
    const QJsonArray &shown() const { return shown_; }
    ResponsiveList *list() const { return list_; }
    PageBody *body() const { return body_; }
    // The rows shown, in the table's columns, as CSV.
    QByteArray csv() const;

private:
    Task<void> load();
    void redraw();
    void openDoctor(const QJsonObject &doctor);
    QList<QWidget *> cells(int index) const;
    QWidget *card(int index);

    bool paymentMode_;
    QJsonArray doctors_;
    QString query_;
    QJsonArray shown_;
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
    void acceptPayment(const QJsonObject &job);

    QString phone_;
    QJsonObject data_;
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
    QString amountText; // as typed
    QString kind;       // "naqd" or "karta"
};
// The payment dialog for one job: the amount prefilled with the job's debt and the kind
// of payment; none when the user cancels or dismisses it.
Task<std::optional<PaymentChoice>> askPayment(QWidget *context, const QString &jobId, const QJsonValue &debt);
