/*
 * Runs a lab server and talks to it over HTTP from the same thread, so a test reads as plain calls
 * and answers. The LabFixture constructor builds the server on its temporary folder and points a
 * LabClient at it; get, post and login all end in send, which waits in a local event loop while
 * the server answers. Tokens come straight from the server and are cached by user and role. The
 * free functions read values out of JSON answers and make repeatable test data for the chunked
 * upload.
 */
#include "lab_fixture.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// The path needs its own leading slash, since nothing is put between the parts: "/orders/3"
// becomes the site plus "/api/v1/orders/3", "site:/healthz" the site plus "/healthz". The joined
// text is parsed as one URL, so queries and percent-encoded segments may be written in the path.
QUrl urlFor(const QUrl &site, const QString &path)
{
    static const QString sitePrefix = QStringLiteral("site:");
    const QString full = path.startsWith(sitePrefix) ? path.mid(sitePrefix.size()) : QStringLiteral("/api/v1") + path;
    return QUrl(site.toString() + full);
}

} // namespace

HttpAnswer LabClient::send(const QByteArray &verb, const QString &path, const QByteArray &body, const QByteArray &contentType,
                           const QString &token, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(urlFor(site_, path));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Set last, so a header given here replaces the one of the same name set above.
    for (const auto &[key, value] : headers)
        request.setRawHeader(key, value);
    QNetworkReply *reply = nam_.sendCustomRequest(request, verb, body);
    // QSignalSpy::wait returns as soon as the answer is in (qWaitFor would sleep 10 ms per
    // turn of the loop, and the server answers on this same thread).
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // An answer that doesn't come within 20 seconds is aborted, so a stuck request fails its test
    // instead of hanging the run.
    if (!reply->isFinished() && !finished.wait(20000))
        reply->abort();
    HttpAnswer answer;
    // Without an HTTP answer the attribute is empty and the status is 0, which no expected code
    // equals.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // Lower case matches the lookup in HttpAnswer::header(); of two headers with one name the
    // later is kept.
    for (const auto &[key, value] : reply->rawHeaderPairs())
        answer.headers.insert(key.toLower(), value);
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (doc.isObject())
        answer.json = doc.object();
    reply->deleteLater();
    return answer;
}

HttpAnswer LabClient::get(const QString &path, const QString &token, const QByteArray &range)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!range.isEmpty())
        headers.append({"Range", range});
    return send("GET", path, QByteArray(), QByteArray(), token, headers);
}

HttpAnswer LabClient::post(const QString &path, const QJsonObject &body, const QString &token)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", token);
}

QString LabClient::login(const QString &username, const QString &password)
{
    return post(QStringLiteral("/auth/login"),
                {{QStringLiteral("username"), username}, {QStringLiteral("password"), password},
                 {QStringLiteral("device"), QStringLiteral("windows")}})
        .json.value(QStringLiteral("token"))
        .toString();
}

LabFixture::LabFixture()
{
    // Comes before the server is built, so that passwords hashed from there on already use the low
    // count.
    LabServer::setPasswordIterations(1000);
    server = std::make_unique<LabServer>(dir.path());
    // If the server doesn't start, http stays null; tests check ok() before they send anything.
    if (server->start())
        http = std::make_unique<LabClient>(server->siteUrl());
}

QString LabFixture::token(const QString &username, const QString &role)
{
    // An empty role has its own entry ("admin/"), apart from a named one ("admin/admin"). A cached
    // token is handed out again even after its session was ended, so tests that end sessions sign
    // in with login().
    const QString key = username + QLatin1Char('/') + role;
    if (!tokens_.contains(key))
        tokens_.insert(key, server->issueToken(username, role));
    return tokens_.value(key);
}

QJsonValue at(const QJsonObject &object, const QString &path)
{
    QJsonValue v = object;
    for (const QString &part : path.split(QLatin1Char('.'))) {
        bool index = false;
        const int i = part.toInt(&index);
        // A numeric part is an array index: "orders.0.order_no" takes the list, its first item,
        // then the key. A wrong type, a missing key or an index past the end gives Undefined,
        // which the remaining parts pass on.
        v = index ? v.toArray().at(i) : v.toObject().value(part);
    }
    return v;
}

// Returns the paths that were not found, so an empty list means all are there. A key holding null
// counts as present.
QStringList missingKeys(const QJsonObject &object, const QStringList &paths)
{
    QStringList missing;
    for (const QString &path : paths) {
        const int list = path.indexOf(QStringLiteral("[]."));
        if (list < 0) {
            if (at(object, path).isUndefined())
                missing.append(path);
            continue;
        }
        // For "jobs[].qarz" the mark is at 4: "jobs" names the list and "qarz", from 4 + 3 on, the
        // key looked up in its items.
        const QJsonArray items = at(object, path.left(list)).toArray();
        const QString key = path.mid(list + 3);
        if (items.isEmpty())
            missing.append(path + QStringLiteral(" (empty list)"));
        for (const QJsonValue &item : items) {
            if (at(item.toObject(), key).isUndefined()) {
                missing.append(path);
                // One item without the key is enough; the path is reported once.
                break;
            }
        }
    }
    return missing;
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray someBytes(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The same seed gives the same bytes on each run: seed 3 starts the generator at 3 * 7919 + 17
    // = 23774.
    QRandomGenerator generator(quint32(seed) * 7919u + 17u);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

QString LabFixture::upload(const QString &token, const QByteArray &bytes, const QString &name, const QString &kind,
                           qint64 orderId, qint64 chunk)
{
    QJsonObject announce{{QStringLiteral("name"), name}, {QStringLiteral("size"), bytes.size()},
                         {QStringLiteral("kind"), kind}, {QStringLiteral("sha256"), sha256Of(bytes)}};
    if (orderId > 0)
        announce.insert(QStringLiteral("order_id"), orderId);
    const HttpAnswer init = http->post(QStringLiteral("/files/init"), announce, token);
    const QString id = init.json.value(QStringLiteral("upload_id")).toString();
    if (init.status != 200 || id.isEmpty())
        return QString();
    // The server's count decides where to go on, here and after each chunk. 150000 bytes in chunks
    // of 65536 go as 65536, 65536 and 18928; empty content sends no chunk at all.
    qint64 offset = init.json.value(QStringLiteral("received")).toInteger();
    while (offset < bytes.size()) {
        const HttpAnswer put = http->send("PUT", QStringLiteral("/files/%1/chunk?offset=%2").arg(id).arg(offset),
                                          bytes.mid(offset, chunk), "application/octet-stream", token);
        if (put.status != 200)
            return QString();
        offset = put.json.value(QStringLiteral("received")).toInteger();
    }
    const HttpAnswer done = http->post(QStringLiteral("/files/%1/complete").arg(id),
                                       {{QStringLiteral("sha256"), sha256Of(bytes)}}, token);
    return done.status == 200 ? id : QString();
}

QStringList LabFixture::flags(qint64 orderId, const QString &token)
{
    const HttpAnswer a = http->get(QStringLiteral("/orders/%1").arg(orderId), token);
    // The status stands in for the flags, so a failed comparison shows the refusal.
    if (a.status != 200)
        return {QStringLiteral("HTTP %1").arg(a.status)};
    QStringList on;
    const QJsonObject actions = a.json.value(QStringLiteral("actions")).toObject();
    for (auto it = actions.begin(); it != actions.end(); ++it)
        if (it.value() == QJsonValue(true))
            on.append(it.key());
    on.sort();
    return on;
}
