#pragma once

// The cash desk (FinanceAdminScreen, "Moliya paneli"): what the desk holds now, the
// chosen period's money flow, profit and loss, expenses and owner withdrawals, and the
// latest payments; it records cash-desk operations and, for a superadmin, the owner's
// withdrawals. Every figure is the server's; the page only colours a net by its sign.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "kit/period_chips.h"
#include "screens/money/money_answers.h"
#include "theme.h"

#include <QString>
#include <QWidget>

class PageBody;
class QPushButton;

// The colour of a net figure: success from 0 up, danger below.
QColor Palette::*signRole(double amount);
// A latest payment's title "{doktor} · {summa}" ("-" for a missing doctor) and
// subtitle "{turi} · {sana}".
QString takenPaymentTitle(const TakenPayment &payment);
QString takenPaymentSubtitle(const TakenPayment &payment);
// A withdrawal's subtitle "{usul} · {izoh} · {sana}" (missing parts empty).
QString withdrawalSubtitle(const OwnerWithdrawal &withdrawal);

// The segments of the cash-operation dialog, in order, as (value, label).
struct ChoiceSegments {
    QStringList values;
    QStringList labels;
};
const ChoiceSegments &kassaKinds();
const ChoiceSegments &kassaMethods();
const ChoiceSegments &kassaSigns();
const ChoiceSegments &kassaDirections();
// Which of the dialog's choices show for a kind: the direction for a transfer, else
// the method, and the sign only for an adjustment.
struct KassaOpFields {
    bool direction = false;
    bool method = false;
    bool sign = false;
    bool operator==(const KassaOpFields &) const = default;
};
KassaOpFields kassaOpFields(const QString &kind);

class FinanceAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit FinanceAdminScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const QString &period() const { return period_; }
    // The last answer; none while a period's figures are on their way.
    const std::optional<FinanceSummary> &data() const { return data_; }
    bool busy() const { return action_.busy(); }

private:
    Task<void> load();
    void choosePeriod(const QString &period);
    void redraw();
    void kassaOpDialog();
    void withdrawDialog();

    QString period_ = QStringLiteral("month");
    std::optional<FinanceSummary> data_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    PeriodColumn column_;
    QList<QPushButton *> buttons_;
};
