#pragma once

// The lab's expenses (ExpensesScreen): the entries of a chosen period with their total
// and the debt to suppliers, the monthly recurring expenses with their switches, and
// the dialogs that add an expense, a recurring expense and a category. The server
// computes every figure; the page shows them.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "kit/period_chips.h"
#include "screens/money/money_answers.h"

#include <QString>
#include <QWidget>

class PageBody;
class QPushButton;

// The date part of an entry's "sana": the text before its first "T" (all of it without one).
QString datePart(const QString &dateTime);
// An entry's title "{category} · {amount}" ("-" for a missing category).
QString expenseTitle(const ExpenseEntry &entry);
// Its subtitle: the date part, the supplier and the note when not empty, joined by " · ".
QString expenseSubtitle(const ExpenseEntry &entry);
// The summary's subtitle: "{count} ta yozuv · ta'minotchi qarzi: {debt}".
QString expensesSummaryLine(const ExpensesAnswer &answer);

class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const QString &period() const { return period_; }
    const ExpensesAnswer &data() const { return data_; }
    bool busy() const { return action_.busy(); }

private:
    Task<void> load();
    void choosePeriod(const QString &period);
    void redraw();
    QWidget *recurringRow(const RecurringExpense &recurring);
    QWidget *entryRow(const ExpenseEntry &entry);
    void addDialog();
    void recurringDialog();
    void categoryDialog();
    bool needsCategory();

    QString period_ = QStringLiteral("month");
    ExpensesAnswer data_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    PeriodColumn column_;
};
