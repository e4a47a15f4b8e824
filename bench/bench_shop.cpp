// The shop's catalogue with 2,000 products, each with a picture of its own: from the
// answer to the first painted tab against a bare parse of the same answer; the event
// loop while the whole list scrolls at full speed with pictures arriving, beside a bare
// event loop measured for the same time in the same run; and the memory per 1,000
// products with their thumbnails.
//
// The answer and the pictures come from the stand-in lab server on a thread of its
// own, so that serving costs the page's thread nothing. The picture cache starts empty.
// Run through bench/shop.sh (release build): bench_shop [products] [runs]

#include "api.h"
#include "bench_support.h"
#include "served_lab.h"
#include "screens/shop/shop.h"
#include "theme.h"
#include "widgets/remote_picture.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using bench::heapInUse;
using bench::timerGaps;
using bench::median;
using bench::settled;

// Calls `onPaint` once, right after the first paint of a product card has finished.
class CardPaintWatch : public QObject {
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onPaint && watched->isWidgetType() && watched->property("card").toBool()) {
            auto done = std::move(onPaint);
            onPaint = nullptr;
            QTimer::singleShot(0, qApp, done);
        }
        return false;
    }
};

struct Shown {
    double answerToPaint = 0;
    ShopScreen *page = nullptr;
};

Shown showOnce()
{
    Shown run;
    QElapsedTimer clock;
    qint64 answered = -1;
    QNetworkAccessManager *client = Api::I().findChild<QNetworkAccessManager *>();
    auto arrival = QObject::connect(client, &QNetworkAccessManager::finished, qApp, [&] {
        if (answered < 0)
            answered = clock.nsecsElapsed(); // the catalogue: the first of the page's two answers
    });
    CardPaintWatch watch;
    QEventLoop loop;
    qint64 painted = -1;
    watch.onPaint = [&] {
        painted = clock.nsecsElapsed();
        loop.quit();
    };
    qApp->installEventFilter(&watch);
    clock.start();
    run.page = new ShopScreen;
    run.page->resize(520, 800);
    run.page->show();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&watch);
    QObject::disconnect(arrival);
    run.answerToPaint = (painted - answered) / 1e6;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    loadThemeFonts();
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    const int runs = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 7;
    QTextStream out(stdout);

    QTemporaryDir cache;
    ServedLab lab;
    if (!lab.start([count](LabServer &server) { return server.start() && server.addGeneratedProducts(count); })) {
        std::fprintf(stderr, "bench: the lab server did not start\n");
        return 1;
    }
    Api::I().setBaseUrl(lab.baseUrl());
    if (!settled(Api::I().login(QStringLiteral("998901112233"), QStringLiteral("doctor123")))) {
        std::fprintf(stderr, "bench: sign-in failed\n");
        return 1;
    }
    PictureStore::I().setCacheFolder(cache.filePath(QStringLiteral("pictures")));
    const QByteArray body = bench::fetch(QStringLiteral("/shop/catalog"));
    const int listed = int(QJsonDocument::fromJson(body).object().value(QStringLiteral("products")).toArray().size());
    auto bareParse = [&body] { return bench::bareParseMs(body); };
    bareParse();

    // Answer to first paint, each run against the parse just before it. The pages of
    // these runs go before any picture arrives: the list is only shown, not scrolled.
    QList<double> parses;
    QList<double> toPaint;
    QList<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const double parse = bareParse();
        const Shown run = showOnce();
        parses.append(parse);
        toPaint.append(run.answerToPaint);
        ratios.append(run.answerToPaint / parse);
        delete run.page;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    PictureStore::I().clearMemory();

    // Scrolling with pictures arriving, against a bare loop of the same length. The
    // memory is counted from before the page to after the whole list was seen.
    QCoreApplication::processEvents();
    const size_t before = heapInUse();
    const Shown shown = showOnce();
    VirtualList *list = shown.page->catalogList();
    QScrollBar *bar = list->verticalScrollBar();
    // Full speed: one screenful further every frame (60 per second), top to bottom.
    const int step = list->viewport()->height();
    const int decodesBefore = PictureStore::I().decodeCount();
    QElapsedTimer scrollClock;
    QList<double> scrolled = timerGaps([&](QEventLoop &loop) {
        auto *frame = new QTimer(&loop);
        frame->setTimerType(Qt::PreciseTimer);
        QObject::connect(frame, &QTimer::timeout, &loop, [&loop, bar, step] {
            if (bar->value() >= bar->maximum()) {
                loop.quit();
                return;
            }
            bar->setValue(bar->value() + step);
        });
        scrollClock.start();
        frame->start(16);
    });
    const double scrollMs = scrollClock.elapsed();
    const int decodedWhileScrolling = PictureStore::I().decodeCount() - decodesBefore;
    QList<double> bare = timerGaps([&](QEventLoop &loop) { QTimer::singleShot(int(scrollMs), &loop, &QEventLoop::quit); });

    // Then through the list a screenful at a time, waiting at each for its pictures, so
    // that every product's thumbnail has been made once and is held in memory.
    bar->setValue(0);
    for (;;) {
        QElapsedTimer wait;
        wait.start();
        const auto allShown = [list] {
            for (QWidget *row : list->builtRows())
                if (!row->findChild<RemotePicture *>()->showsPicture())
                    return false;
            return true;
        };
        while (!allShown() && wait.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + step);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const size_t held = heapInUse() - before;

    out << Qt::fixed << qSetRealNumberPrecision(2);
    out << "answer: " << listed << " products from the lab server, " << body.size() / 1048576.0 << " MB\n";
    out << "answer to first painted tab: " << median(toPaint) << " ms; bare parse " << median(parses) << " ms; ratio "
        << median(ratios) << " (target <= 2; medians of " << runs << " runs)\n";
    out << "scrolling " << listed << " cards in " << scrollMs << " ms with pictures arriving: 5 ms timer gaps p99 "
        << bench::percentile(scrolled, 0.99) << " ms, worst " << bench::percentile(scrolled, 1.0) << " ms; bare loop p99 "
        << bench::percentile(bare, 0.99) << " ms, worst " << bench::percentile(bare, 1.0)
        << " ms (targets: p99 within 2 ms of the bare loop's, worst <= 1.5x the bare worst)\n";
    out << "pictures decoded while scrolling: " << decodedWhileScrolling << " (the rest wait until the list stops)\n";
    out << "memory per 1000 products with thumbnails: " << held / 1048576.0 * 1000.0 / listed << " MB\n";
    out.flush();
    delete shown.page;
    lab.stop();
    return 0;
}
