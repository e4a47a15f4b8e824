// The orders list with many orders: from the answer to the first painted table against
// a bare parse of the same answer, the cost of one keystroke in the search field, and
// the memory the page keeps per 10,000 orders.
//
// The answer comes from the stand-in lab server holding that many more orders, serving
// from a thread of its own so that serving costs the page's thread nothing.
// Run through bench/orders.sh (release build): bench_orders [orders] [runs]

#include "api.h"
#include "bench_support.h"
#include "served_lab.h"
#include "screens/orders/home.h"
#include "theme.h"
#include "widgets/desk_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using bench::heapInUse;
using bench::median;
using bench::settled;

using TablePaintWatch = bench::FirstPaintWatch<DeskTable>;

// Counts paint events anywhere in the program.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

struct Run {
    double answerToPaint = 0;
    size_t heldBytes = 0;
};

// One page from nothing to its first painted table.
Run showOnce(QWidget **keep)
{
    Run run;
    QElapsedTimer clock;
    qint64 answered = -1;
    QNetworkAccessManager *client = Api::I().findChild<QNetworkAccessManager *>();
    auto arrival = QObject::connect(client, &QNetworkAccessManager::finished, qApp, [&] {
        if (answered < 0)
            answered = clock.nsecsElapsed();
    });
    TablePaintWatch watch;
    QEventLoop loop;
    qint64 painted = -1;
    watch.onPaint = [&] {
        painted = clock.nsecsElapsed();
        loop.quit();
    };
    qApp->installEventFilter(&watch);

    const size_t before = heapInUse();
    clock.start();
    auto *window = new OrdersTab;
    window->resize(1200, 800);
    window->show();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&watch);
    QObject::disconnect(arrival);
    // The rest of the rows are made off the event loop; wait for them, and for the
    // answer and the dropped rows to go, before counting what the page keeps.
    while (!window->rowsComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    run.heldBytes = heapInUse() - before;
    run.answerToPaint = (painted - answered) / 1e6;
    *keep = window;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    loadThemeFonts();
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 50000;
    const int runs = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 7;
    QTextStream out(stdout);

    ServedLab lab;
    if (!lab.start([count](LabServer &server) { return server.start() && server.addGeneratedOrders(count); })) {
        std::fprintf(stderr, "bench: the lab server did not start\n");
        return 1;
    }
    Api::I().setBaseUrl(lab.baseUrl());
    if (!settled(Api::I().login(QStringLiteral("admin"), QStringLiteral("admin123")))) {
        std::fprintf(stderr, "bench: sign-in failed\n");
        return 1;
    }
    const QByteArray body = bench::fetch(QStringLiteral("/orders"));
    const int listed = int(QJsonDocument::fromJson(body).object().value(QStringLiteral("orders")).toArray().size());

    // Each page run follows a bare parse of the same answer (as the program's own
    // answer decoding does it), so that both meet the same conditions of the machine.
    auto bareParse = [&body] { return bench::bareParseMs(body); };
    bareParse(); // warm-up
    const size_t beforeDocument = heapInUse();
    auto *document = new QJsonDocument(QJsonDocument::fromJson(body));
    const size_t documentBytes = heapInUse() - beforeDocument;
    delete document;

    QList<double> parses;
    QList<double> toPaint;
    QList<double> ratios;
    QList<double> held;
    QWidget *page = nullptr;
    for (int i = 0; i < runs; ++i) {
        delete page;
        page = nullptr;
        QCoreApplication::processEvents();
        const double parse = bareParse();
        const Run run = showOnce(&page);
        parses.append(parse);
        toPaint.append(run.answerToPaint);
        ratios.append(run.answerToPaint / parse);
        held.append(double(run.heldBytes));
    }

    // Keystrokes into the search field of the last page: typing on narrows, erasing widens.
    auto *search = page->findChild<QLineEdit *>();
    const QString query = QStringLiteral("yusupova malika");
    QList<double> keys;
    int unpainted = 0;
    // One keystroke: the new text, then the event loop until the change is painted
    // (the program paints what changed, as it would on screen).
    PaintCount painted;
    qApp->installEventFilter(&painted);
    auto key = [&](const QString &text) {
        painted.count = 0;
        QElapsedTimer clock;
        clock.start();
        search->setText(text);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        keys.append(clock.nsecsElapsed() / 1e6);
        if (painted.count == 0)
            unpainted += 1;
    };
    for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= query.size(); ++n)
            key(query.left(n));
        for (int n = query.size() - 1; n >= 0; --n)
            key(query.left(n));
    }
    qApp->removeEventFilter(&painted);
    const double keyMax = *std::max_element(keys.cbegin(), keys.cend());

    const double parse = median(parses);
    const double paint = median(toPaint);
    const double ratio = median(ratios);
    const double perTenThousand = 10000.0 / listed;
    out << Qt::fixed << qSetRealNumberPrecision(2);
    out << "answer: " << listed << " orders from the lab server, " << body.size() / 1048576.0 << " MB\n";
    out << "answer to first painted table: " << paint << " ms; bare parse " << parse << " ms; ratio "
        << ratio << " (target <= 2; medians of " << runs << " runs, each run against the parse just before it)\n";
    QList<double> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    out << "filter per keystroke: median " << median(keys) << " ms, 95th percentile "
        << sortedKeys.at(int(sortedKeys.size() * 0.95)) << " ms, max " << keyMax << " ms over " << keys.size()
        << " keystrokes (target <= 16 ms)" << (unpainted ? " (some not painted!)" : "") << "\n";
    out << "memory per 10000 orders: " << median(held) * perTenThousand / 1048576.0
        << " MB held by the page (the parsed answer alone: " << documentBytes * perTenThousand / 1048576.0 << " MB)\n";
    out.flush();
    delete page;
    lab.stop();
    return 0;
}
