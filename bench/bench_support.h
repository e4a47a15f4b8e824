#pragma once

// What the page benchmarks share: waiting for a task, a signed-in GET of the raw
// answer, medians and percentiles, and the heap in use.

#include "api.h"

#include <QElapsedTimer>
#include <QEventLoop>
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

inline size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace bench
