#pragma once

// What the page benchmarks share: waiting for a task, a signed-in GET of the raw
// answer, medians and percentiles, and the heap in use.

#include "api.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <malloc.h>

#include <QTimer>

#include <algorithm>
#include <functional>

namespace bench {

// Runs the event loop until `task` settles; true when it succeeded.
template <class T>
bool settled(const Task<T> &task)
{
    QEventLoop loop;
    bool ok = false;
    if constexpr (std::is_void_v<T>)
        task.then(&loop, [&] { ok = true; loop.quit(); }, [&](const Failure &) { loop.quit(); });
    else
        task.then(&loop, [&](const T &) { ok = true; loop.quit(); }, [&](const Failure &) { loop.quit(); });
    loop.exec();
    return ok;
}

// GET `path` as the signed-in user: the raw answer.
inline QByteArray fetch(const QString &path)
{
    QNetworkAccessManager client;
    QNetworkRequest request(QUrl(Api::I().baseUrl().toString() + path));
    request.setRawHeader("Authorization", "Bearer " + Api::I().token().value_or(QString()).toUtf8());
    QNetworkReply *reply = client.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// The value at fraction `p` of the sorted values (0.5: the median; 1: the largest).
inline double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(qMin(values.size() - 1, qsizetype(values.size() * p)));
}

inline double median(const QList<double> &values)
{
    return percentile(values, 0.5);
}

// The gaps between the ticks of a 5 ms timer while `during` runs the event loop.
inline QList<double> timerGaps(const std::function<void(QEventLoop &)> &during)
{
    QList<double> gaps;
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    qint64 last = -1;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            gaps.append((now - last) / 1e6);
        last = now;
    });
    QEventLoop loop;
    clock.start();
    tick.start();
    during(loop);
    loop.exec();
    return gaps;
}

// Milliseconds of a bare parse of `body`, as the program's own answer decoding does
// it; -1 when it is not a JSON object.
inline double bareParseMs(const QByteArray &body)
{
    QElapsedTimer clock;
    clock.start();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const double ms = clock.nsecsElapsed() / 1e6;
    return document.isObject() ? ms : -1.0;
}

// Calls `onPaint` once, right after the first paint of any widget of class W has finished.
template <class W>
class FirstPaintWatch : public QObject {
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onPaint && qobject_cast<W *>(watched)) {
            auto done = std::move(onPaint);
            onPaint = nullptr;
            QTimer::singleShot(0, qApp, done); // its children paint in the same pass
        }
        return false;
    }
};

inline size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace bench
