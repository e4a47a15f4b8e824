// The orders list with many orders: from the answer to the first painted table against
// a bare parse of the same answer, the cost of one keystroke in the search field, and
// the memory the page keeps per 10,000 orders.
//
// The answer is generated in the shape of the lab server's GET /orders and served by a
// small HTTP server on its own thread, so that serving costs the page's thread nothing.
// Run through bench/orders.sh (release build): bench_orders [orders] [runs]

#include "api.h"
#include "screens/home.h"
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
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray ordersAnswer(int count)
{
    const char *first[] = {"Aziz", "Malika", "Bekzod", "Nodira", "Sherzod", "Gulnora", "Anvar", "Zarina", "Jamshid",
                           "Madina", "Sanjar", "Feruza", "Rustam", "Olim", "Dilfuza", "Farrux", "Sevara", "Akmal"};
    const char *last[] = {"Rahimov", "Yusupova", "Tursunov", "Karimova", "Aliyev", "Rashidova", "Qodirov",
                          "Umarova", "Sobirov", "Ergasheva", "Hamidov", "Yo'ldosheva", "Abdullayev", "Mirzayev"};
    const char *services[] = {"Xirurgik shablon", "Xirurgik shablon (1-2 implant)", "Xirurgik shablon (3+ implant)",
                              "Pechat: shablon (SLA)", "Pechat: model (butun)", "Loyiha (faqat dizayn)"};
    const char *implants[] = {"Straumann", "Osstem", "Nobel Biocare", "MIS", "Dentium", "Megagen", ""};
    QJsonArray orders;
    for (int i = 0; i < count; ++i) {
        const QString status = orderStatuses().at((i * 7) % orderStatuses().size());
        orders.append(QJsonObject{
            {"id", i + 1},
            {"order_no", QStringLiteral("Z-%1").arg(10000 + i)},
            {"patient_name", QStringLiteral("%1 %2").arg(QLatin1String(last[i % 14]), QLatin1String(first[(i / 14) % 18]))},
            {"service_name", QLatin1String(services[i % 6])},
            {"implant_system", QLatin1String(implants[(i / 3) % 7])},
            {"operation_dt", QStringLiteral("2026-%1-%2 %3:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(8 + i % 10, 2, 10, QLatin1Char('0'))},
            {"status", status},
            {"status_label", statusLabel(status)},
            {"print_only", i % 9 == 0},
            {"created_at", QStringLiteral("2026-01-%1 10:15:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
        });
    }
    return QJsonDocument(QJsonObject{{"orders", orders}}).toJson(QJsonDocument::Compact);
}

// Answers every request with the same JSON body, on a thread of its own.
class AnswerServer : public QObject {
public:
    AnswerServer(QByteArray body, QSemaphore *ready, quint16 *port) : body_(std::move(body)), ready_(ready), port_(port)
    {
    }

    void start()
    {
        server_ = new QTcpServer(this);
        server_->listen(QHostAddress::LocalHost, 0);
        *port_ = server_->serverPort();
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffers_[socket] += socket->readAll();
                    if (!buffers_[socket].contains("\r\n\r\n"))
                        return;
                    buffers_[socket].clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body_.size()) + "\r\n\r\n");
                    socket->write(body_);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        ready_->release();
    }

private:
    QByteArray body_;
    QSemaphore *ready_;
    quint16 *port_;
    QTcpServer *server_ = nullptr;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Calls `onPaint` once, right after the first paint of any DeskTable has finished.
class TablePaintWatch : public QObject {
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onPaint && qobject_cast<DeskTable *>(watched)) {
            auto done = std::move(onPaint);
            onPaint = nullptr;
            QTimer::singleShot(0, qApp, done); // the rows paint in the same pass
        }
        return false;
    }
};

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

    const QByteArray body = ordersAnswer(count);
    QSemaphore ready;
    quint16 port = 0;
    QThread serving;
    auto *server = new AnswerServer(body, &ready, &port);
    server->moveToThread(&serving);
    QObject::connect(&serving, &QThread::started, server, [server] { server->start(); });
    QObject::connect(&serving, &QThread::finished, server, &QObject::deleteLater);
    serving.start();
    ready.acquire();
    Api::I().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port)));

    // Each page run follows a bare parse of the same answer (as the program's own
    // answer decoding does it), so that both meet the same conditions of the machine.
    auto bareParse = [&body] {
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const double ms = clock.nsecsElapsed() / 1e6;
        return document.isObject() ? ms : -1.0;
    };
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
    const double perTenThousand = 10000.0 / count;
    out << Qt::fixed << qSetRealNumberPrecision(2);
    out << "answer: " << count << " orders, " << body.size() / 1048576.0 << " MB\n";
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
    serving.quit();
    serving.wait();
    return 0;
}
