#pragma once

// The printable finance report: the period's figures (cash desk, money flow, profit and
// loss, expenses and withdrawals, totals), the takings of each day as bars and the
// takings by service, on A4 pages in the app's Manrope, written as a PDF.
//
// writeFinanceReport draws from decoded answers only and takes its path, so tests and
// benchmarks write where they like; exportFinanceReport is the pages' "PDF" button:
// it fetches both answers of the period, asks where to save through the native dialog
// (without a nested loop) and says in the message bar where the file went or why not.

#include "core/task.h"
#include "screens/money/money_answers.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

struct FinanceReport {
    FinanceSummary finance;
    ReportsAnswer reports;
};

// The report's title: "Moliyaviy hisobot — {period label}".
QString financeReportTitle(const QString &periodLabel);
// The file name offered: "hisobot-{period}-{yyyy-MM-dd}.pdf".
QString financeReportFileName(const QString &period, const QDate &date);

// Writes the report to `path` (all or nothing); none on success, else why not.
std::optional<QString> writeFinanceReport(const QString &path, const FinanceReport &data, const QString &periodLabel,
                                          const QDate &date);

// Fetches the figures of `period`, asks where to save and writes the report there.
// Settles with the path written, or "" when the user cancelled.
Task<QString> saveFinanceReport(QWidget *context, const QString &period);
// saveFinanceReport, then a message: "Saqlandi: {file}" or the failure's text.
void exportFinanceReport(QWidget *context, const QString &period);
// The "PDF" button of a page's title bar.
QPushButton *newPdfButton(QWidget *parent, std::function<void()> onExport);
