// The cash desk and the reports against a year of business (about 3,000 payments,
// 1,000 expenses and 200 stock movements on top of the demo data): for the finance
// panel and the reports, the time from asking to the painted page, for the month they
// open on and after a tap on "Yil"; the bare answers of the same endpoints (the
// inventory's too, which its own page shows); and writing the "Yil" PDF report.
//
// The stand-in lab server serves from a thread of its own, so that serving costs the
// page's thread nothing. Run through bench/finance.sh (release build): bench_finance [runs]

#include "api.h"
#include "bench_support.h"
#include "served_lab.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_reports.h"
#include "screens/money/finance_report.h"
#include "theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

using bench::median;
using bench::settled;

double msSince(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// Waits for the page's answer, then paints the whole window at once: from `clock`'s
// start to a page the user can read.
template <class Page>
double untilPainted(const QElapsedTimer &clock, QWidget *window, Page *page)
{
    while (!page->data())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(); // the layout of the new rows
    window->repaint();
    return msSince(clock);
}

struct PageTimes {
    QList<double> opened; // construction to the painted month
    QList<double> year;   // a tap on "Yil" to the painted year
};

template <class Page>
void timePage(PageTimes &times)
{
    QWidget window;
    window.resize(1100, 900);
    QElapsedTimer clock;
    clock.start();
    auto *page = new Page(&window);
    page->resize(window.size());
    window.show();
    times.opened.append(untilPainted(clock, &window, page));
    QAbstractButton *year = nullptr;
    for (QAbstractButton *button : page->template findChildren<QAbstractButton *>())
        if (button->text() == QLatin1String("Yil"))
            year = button;
    clock.restart();
    year->click();
    times.year.append(untilPainted(clock, &window, page));
}

// The inventory opened to its painted list (it has no periods).
double timeInventory()
{
    QWidget window;
    window.resize(1100, 900);
    QElapsedTimer clock;
    clock.start();
    auto *page = new InventoryScreen(&window);
    page->resize(window.size());
    window.show();
    while (page->data().materials.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    window.repaint();
    return msSince(clock);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    loadThemeFonts();
    const int runs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 7;
    QTextStream out(stdout);

    ServedLab lab;
    if (!lab.start([](LabServer &server) {
            server.seedDemoYear();
            return server.start();
        })) {
        std::fprintf(stderr, "bench: the lab server did not start\n");
        return 1;
    }
    Api::I().setBaseUrl(lab.baseUrl());
    if (!settled(Api::I().login(QStringLiteral("admin"), QStringLiteral("admin123")))) {
        std::fprintf(stderr, "bench: sign-in failed\n");
        return 1;
    }

    const QStringList paths{QStringLiteral("/admin/finance/summary?period=year"), QStringLiteral("/admin/reports?period=year"),
                            QStringLiteral("/admin/inventory")};
    const FinanceReport year{decodeFinanceSummary(QJsonDocument::fromJson(bench::fetch(paths.at(0))).object()),
                             decodeReportsAnswer(QJsonDocument::fromJson(bench::fetch(paths.at(1))).object())};
    out << "data: a year of business; \"Yil\" holds " << year.reports.jobs << " jobs, " << year.reports.daily.size()
        << " days of takings, " << year.reports.services.size() << " services, takings " << qint64(year.reports.paid)
        << " so'm\n";

    for (const QString &path : paths) {
        QList<double> times;
        qint64 size = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            const QByteArray body = bench::fetch(path);
            const bool parsed = QJsonDocument::fromJson(body).isObject();
            times.append(parsed ? msSince(clock) : -1);
            size = body.size();
        }
        out << "answer " << path << ": " << median(times) << " ms (" << size << " bytes; request to parsed JSON)\n";
    }

    PageTimes finance, reports;
    QList<double> inventory;
    for (int i = 0; i < runs; ++i) {
        timePage<FinanceAdminScreen>(finance);
        timePage<ReportsScreen>(reports);
        inventory.append(timeInventory());
    }
    out << "finance panel: opened (month) to painted " << median(finance.opened) << " ms; \"Yil\" tap to painted "
        << median(finance.year) << " ms (target < 200 ms)\n";
    out << "reports: opened (month) to painted " << median(reports.opened) << " ms; \"Yil\" tap to painted "
        << median(reports.year) << " ms (target < 200 ms)\n";
    out << "inventory: opened to painted " << median(inventory) << " ms (target < 200 ms)\n";

    QTemporaryDir pdfs;
    QList<double> writes;
    qint64 bytes = 0;
    for (int i = 0; i < runs; ++i) {
        const QString path = pdfs.filePath(QStringLiteral("yil-%1.pdf").arg(i));
        QElapsedTimer clock;
        clock.start();
        const bool written = !writeFinanceReport(path, year, QStringLiteral("Yil"), QDate::currentDate());
        writes.append(written ? msSince(clock) : -1);
        bytes = QFileInfo(path).size();
    }
    out << "\"Yil\" PDF report: " << median(writes) << " ms to write (" << bytes / 1024 << " KiB; target < 1000 ms)\n";
    out << "(medians of " << runs << " runs)\n";
    out.flush();

    lab.stop();
    return 0;
}
