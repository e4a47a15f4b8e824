// The orders list read from its kept answer while the lab cannot be reached: from
// opening the page to its first painted table (the failed connection, the read and
// the decryption included) against a bare parse of the same answer; and the event
// loop while that answer is sealed and written again, beside a bare event loop timed
// for as long in the same run.
// Run through bench/kept.sh (release build): bench_kept [orders] [runs]

#include "api.h"
#include "bench_support.h"
#include "core/secret_store.h"
#include "served_lab.h"
#include "screens/orders/home.h"
#include "theme.h"
#include "widgets/desk_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

using bench::median;
using bench::percentile;
using bench::settled;
using bench::timerGaps;

// Milliseconds from making the page to the end of the first paint of its table.
double openToPaint(QWidget **keep)
{
    QElapsedTimer clock;
    QEventLoop loop;
    double painted = -1;
    bench::FirstPaintWatch<DeskTable> watch;
    watch.onPaint = [&] {
        painted = clock.nsecsElapsed() / 1e6;
        loop.quit();
    };
    qApp->installEventFilter(&watch);
    clock.start();
    auto *page = new OrdersTab;
    page->resize(1200, 800);
    page->show();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&watch);
    while (!page->rowsComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    *keep = page;
    return painted;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    loadThemeFonts();
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 50000;
    const int runs = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 7;
    QTextStream out(stdout);

    // The credential store of a desktop, in memory: keeping is on.
    Api::I().setSecretStore(new MemorySecretStore);
    QTemporaryDir kept;
    Api::I().setKeptFolder(kept.path());

    ServedLab lab;
    if (!lab.start([count](LabServer &server) { return server.start() && server.addGeneratedOrders(count); })) {
        std::fprintf(stderr, "bench: the lab server did not start\n");
        return 1;
    }
    Api::I().setBaseUrl(lab.baseUrl());
    if (!settled(Api::I().login(QStringLiteral("admin"), QStringLiteral("admin123")))
        || !settled(Api::I().refreshMe()) || !settled(Api::I().keptReady())) {
        std::fprintf(stderr, "bench: sign-in failed\n");
        return 1;
    }
    const QByteArray body = bench::fetch(QStringLiteral("/orders"));
    const int listed = int(QJsonDocument::fromJson(body).object().value(QStringLiteral("orders")).toArray().size());

    // A visit while the lab answers keeps the list; then the lab goes away.
    QWidget *page = nullptr;
    openToPaint(&page);
    delete page;
    settled(Api::I().answerKeeper().flushed());
    lab.stop();

    auto bareParse = [&body] { return bench::bareParseMs(body); };
    bareParse();
    QList<double> parses;
    QList<double> opens;
    QList<double> ratios;
    page = nullptr;
    for (int i = 0; i < runs; ++i) {
        delete page;
        page = nullptr;
        QCoreApplication::processEvents();
        const double parse = bareParse();
        const double open = openToPaint(&page);
        parses.append(parse);
        opens.append(open);
        ratios.append(open / parse);
    }
    const bool offline = Api::I().transport().offline();
    delete page;

    // Sealing and writing the answer again, five times, on the keeper's own thread.
    AnswerKeeper &keeper = Api::I().answerKeeper();
    QElapsedTimer writing;
    writing.start();
    QList<double> written = timerGaps([&](QEventLoop &loop) {
        for (int i = 0; i < 5; ++i)
            keeper.keep(QStringLiteral("/orders"), body);
        keeper.flushed().then(&loop, [&loop] { loop.quit(); }, [&loop](const Failure &) { loop.quit(); });
    });
    const double writeMs = writing.nsecsElapsed() / 1e6;
    QList<double> bare = timerGaps([&](QEventLoop &loop) { QTimer::singleShot(int(writeMs), &loop, &QEventLoop::quit); });

    out << Qt::fixed << qSetRealNumberPrecision(2);
    out << "kept answer: " << listed << " orders, " << body.size() / 1048576.0 << " MB"
        << (offline ? " (read while the lab was gone)" : " (THE LAB STILL ANSWERED)") << "\n";
    out << "open to first painted table from the kept answer: " << median(opens) << " ms; bare parse "
        << median(parses) << " ms; ratio " << median(ratios) << " (target <= 2; medians of " << runs << " runs)\n";
    out << "writing it back 5 times in " << writeMs << " ms: 5 ms timer gaps p99 " << percentile(written, 0.99)
        << " ms, worst " << percentile(written, 1) << " ms; bare loop p99 " << percentile(bare, 0.99) << " ms, worst "
        << percentile(bare, 1) << " ms (targets: p99 within 2 ms of the bare loop's, worst <= 1.5x the bare worst)\n";
    out.flush();
    return 0;
}
