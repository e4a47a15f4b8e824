#pragma once

// What the benchmarks against the stand-in lab server share: waiting for a task with a
// local event loop (benchmarks only: the program never waits this way), the raw answer
// of a GET as the signed-in user, and the median of the runs.

#include "api.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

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
inline QByteArray fetchAnswer(const QString &path)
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

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
