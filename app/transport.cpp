/*
 * Sends requests to one configured server and hands the answers back as tasks. The JSON calls go
 * through send: exchange checks the address and adds the session header, transmit runs the request
 * under a time-out, and decodeAnswer turns statuses of 400 and up into failures. putChunk travels
 * over an UploadConnection instead, with the same check, header and decoding. The base URL starts
 * empty, which is refused, so setBaseUrl must succeed first.
 */
#include "transport.h"

#include "json_text.h"
#include "upload_connection.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

Transport::Transport(QObject *parent) : QObject(parent), client_(new QNetworkAccessManager(this)) {}

bool Transport::isAllowedServerUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool Transport::setBaseUrl(const QUrl &url)
{
    if (!isAllowedServerUrl(url))
        return false;
    baseUrl_ = url;
    return true;
}

std::optional<Failure> Transport::addressRefusal() const
{
    if (isAllowedServerUrl(baseUrl_))
        return std::nullopt;
    return Failure::network(QStringLiteral("Server manzili xavfsiz emas: %1").arg(baseUrl_.toString()));
}

QUrl Transport::urlFor(const QString &path) const
{
    // Plain joining keeps a path in the base URL: a base ending in /api with /files/init gives
    // /api/files/init. So the path must start with a slash and be encoded already.
    return QUrl(baseUrl_.toString(QUrl::FullyEncoded) + path);
}

QNetworkRequest Transport::authedRequest(const QString &path) const
{
    QNetworkRequest request(urlFor(path));
    if (token_)
        request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
    return request;
}

std::chrono::milliseconds Transport::scaled(std::chrono::milliseconds duration) const
{
    // Never below 1 ms: a scale of 0.001 makes 60 s into 60 ms, while 0.0001 makes 3 s into 0.3
    // ms, which rounds to 0 and is raised to 1.
    return std::chrono::milliseconds(qMax<qint64>(1, qRound64(double(duration.count()) * timeScale_)));
}

QJsonObject Transport::decode(int status, const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body or a top-level array lands here too. The status is not judged, so such a body
    // sent with 200 still reaches the caller as a success.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("Server javobi tushunarsiz (%1)").arg(status)}};
    return document.object();
}

Task<ProbeAnswer> Transport::transmit(QNetworkAccessManager *client, const QNetworkRequest &request,
                                      const QByteArray &verb, const QByteArray &body, std::chrono::milliseconds timeout)
{
    TaskSource<ProbeAnswer> source;
    QNetworkReply *reply = verb == "GET" ? client->get(request) : client->sendCustomRequest(request, verb, body);

    // The time-out covers the whole answer, not only silence on the wire.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, reply, [reply, source, timeout] {
        // Rejecting must come before abort(), which itself emits finished: the handler below then
        // finds the source settled and only releases the reply. The other way round, the caller
        // would get a network error instead of the time-out.
        source.reject(Failure::timeoutAfter(timeout));
        reply->abort();
    });
    timer->start(scaled(timeout));

    connect(reply, &QNetworkReply::finished, this, [reply, source] {
        reply->deleteLater();
        if (source.isSettled())
            return;
        // A status means the server answered, so a 404 resolves with its body although Qt also
        // reports an error for it.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            source.reject(Failure::network(reply->errorString()));
        else
            source.resolve(ProbeAnswer{status.toInt(), reply->readAll()});
    });
    return source.task();
}

Task<ProbeAnswer> Transport::exchange(Request r)
{
    if (const std::optional<Failure> refusal = addressRefusal())
        return Task<ProbeAnswer>::failed(*refusal);
    QNetworkRequest request = authedRequest(r.path);
    if (!r.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, r.contentType);
    return transmit(client_, request, r.verb, r.body, r.timeout);
}

Task<QJsonObject> Transport::send(Request r)
{
    return decodeAnswer(exchange(std::move(r)));
}

Task<QJsonObject> Transport::decodeAnswer(Task<ProbeAnswer> raw)
{
    return raw.andThen<QJsonObject>(this, [](const ProbeAnswer &answer) {
        QJsonObject object = decode(answer.status, answer.body);
        // The decoded body travels inside the exception, so a caller can still read fields of a
        // refusal, as UploadJob does with the count in a 409.
        if (answer.status >= 400)
            return Task<QJsonObject>::failed(Failure::server(ApiException{answer.status, std::move(object)}));
        return Task<QJsonObject>::resolved(std::move(object));
    });
}

Task<QJsonObject> Transport::get(const QString &path)
{
    return send({"GET", path, {}, {}, kGetTimeout});
}

Task<QJsonObject> Transport::post(const QString &path, const JsonBody &body)
{
    return send({"POST", path, "application/json", body.toJson(), kPostTimeout});
}

Task<QJsonObject> Transport::postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                       std::chrono::milliseconds timeout)
{
    return send({"POST", path, contentType, bytes, timeout});
}

Task<QJsonObject> Transport::putChunk(const QString &path, const QByteArray &bytes, UploadConnection &via)
{
    // Chunks do not pass through exchange, so the address check is repeated here.
    if (const std::optional<Failure> refusal = addressRefusal())
        return Task<QJsonObject>::failed(*refusal);
    const QNetworkRequest request = authedRequest(path);
    UploadConnection::Headers headers;
    // The connection takes plain header pairs, so what authedRequest set is copied over; the
    // content type is not among it and is added by hand.
    for (const QByteArray &name : request.rawHeaderList())
        headers.append(qMakePair(name, request.rawHeader(name)));
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    return decodeAnswer(via.send("PUT", request.url(), headers, bytes, scaled(kChunkTimeout),
                                 Failure::timeoutAfter(kChunkTimeout)));
}

Task<QJsonArray> Transport::listUnder(Task<QJsonObject> answer, const QString &key, bool missingIsEmpty)
{
    return answer.andThen<QJsonArray>(this, [key, missingIsEmpty](const QJsonObject &object) {
        const QJsonValue list = object.value(key);
        // missingIsEmpty matters only for an absent or null key; a string or an object under the
        // key fails either way.
        if (list.isArray())
            return Task<QJsonArray>::resolved(list.toArray());
        if (missingIsEmpty && isMissing(list))
            return Task<QJsonArray>::resolved(QJsonArray());
        return Task<QJsonArray>::failed(Failure::format(QStringLiteral("Server javobida \"%1\" ro'yxat emas").arg(key)));
    });
}

Task<void> Transport::done(Task<QJsonObject> answer)
{
    return answer.map<void>(this, [](const QJsonObject &) {});
}
