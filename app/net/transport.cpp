#include "net/transport.h"

#include "net/answer_keeper.h"

#include "core/app_log.h"
#include "core/json_text.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>

#include <cstring>

namespace {

// The body of a state-changing request (see "At most once" in transport.h): it can be
// read once. Qt rewinds a request's body before it sends the request again; once Qt has
// taken a byte of this one, the rewind is refused, and Qt ends the reply with
// ContentReSendError instead of sending it again. Before that first byte nothing of the
// body has left, so the server cannot have acted on the request, and Qt may still move
// it to another connection (a kept-alive connection found closed, say). An empty body
// is never rewound: its request is whole once its head has gone out.
// Qt reads it on the thread that sent the request (QNetworkReplyHttpImpl's), rewinds
// included, so no locking is needed.
class SendOnceBody : public QIODevice {
public:
    explicit SendOnceBody(QByteArray bytes) : bytes_(std::move(bytes)), taken_(bytes_.isEmpty())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // True once a rewind was refused: the request was lost after (part of) it went out.
    bool resendRefused() const { return resendRefused_; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    bool seek(qint64 position) override
    {
        if (taken_ && position < next_) {
            resendRefused_ = true;
            return false;
        }
        if (!QIODevice::seek(position))
            return false;
        next_ = position;
        return true;
    }
    bool reset() override
    {
        if (taken_) {
            resendRefused_ = true;
            return false;
        }
        return seek(0);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qBound<qint64>(0, bytes_.size() - next_, maxSize);
        if (count > 0) {
            memcpy(data, bytes_.constData() + next_, size_t(count));
            next_ += count;
            taken_ = true;
        }
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 next_ = 0;
    bool taken_;
    bool resendRefused_ = false;
};

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

const QString Transport::kLostAfterSending =
    QStringLiteral("Aloqa javob kelmasdan uzildi: so'rov serverga yetib borgan bo'lishi mumkin");

Transport::Transport(QObject *parent) : QObject(parent), client_(new QNetworkAccessManager(this)) {}

bool Transport::changesState(const QByteArray &verb)
{
    return verb != "GET" && verb != "HEAD" && verb != "OPTIONS";
}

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
    return std::chrono::milliseconds(qMax<qint64>(1, qRound64(double(duration.count()) * timeScale_)));
}

QJsonObject Transport::decode(int status, const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("Server javobi tushunarsiz (%1)").arg(status)}};
    return document.object();
}

Task<ProbeAnswer> Transport::transmit(QNetworkAccessManager *client, const QNetworkRequest &request,
                                      const QByteArray &verb, const QByteArray &body, std::chrono::milliseconds timeout)
{
    // Picture addresses come from answers: whatever one names, a local file, a resource
    // or plain http to another host is never reached.
    if (!isAllowedServerUrl(request.url()))
        return Task<ProbeAnswer>::failed(
            Failure::network(QStringLiteral("Manzil xavfsiz emas: %1").arg(request.url().toDisplayString())));
    TaskSource<ProbeAnswer> source;
    QNetworkReply *reply = nullptr;
    QPointer<SendOnceBody> once;
    if (verb == "GET") {
        reply = client->get(request);
    } else if (!changesState(verb)) {
        reply = client->sendCustomRequest(request, verb, body);
    } else {
        once = new SendOnceBody(body);
        QNetworkRequest sized = request;
        sized.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        reply = client->sendCustomRequest(sized, verb, once);
        once->setParent(reply); // the device must live as long as the reply
    }

    // The time-out covers the whole answer, not only silence on the wire.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The log gets the method, the path (never the query, the headers or the body), the
    // status and the time taken.
    QElapsedTimer clock;
    clock.start();
    const QString path = request.url().path();
    connect(timer, &QTimer::timeout, reply, [reply, source, timeout, verb, path, clock] {
        AppLog::request(verb, path, 0, clock.elapsed(), QStringLiteral("time-out"));
        source.reject(Failure::timeoutAfter(timeout));
        reply->abort();
    });
    timer->start(scaled(timeout));

    connect(reply, &QNetworkReply::finished, this, [reply, source, once, verb, path, clock] {
        reply->deleteLater();
        if (source.isSettled())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        AppLog::request(verb, path, status.isValid() ? status.toInt() : 0, clock.elapsed(), reply->errorString());
        if (!status.isValid() && once && once->resendRefused())
            source.reject(Failure::network(kLostAfterSending));
        else if (!status.isValid())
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
    if (changesState(r.verb))
        request.setRawHeader("Idempotency-Key", r.action.value_or(ActionKey()).text());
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
        if (answer.status >= 400)
            return Task<QJsonObject>::failed(Failure::server(ApiException{answer.status, std::move(object)}));
        return Task<QJsonObject>::resolved(std::move(object));
    });
}

namespace {

AnswerOrigins &recentOrigins()
{
    static AnswerOrigins origins;
    return origins;
}

// Sign-in and session requests are never kept: only what pages show.
bool keepable(const QString &path)
{
    return !path.startsWith(QLatin1String("/auth/"));
}

} // namespace

AnswerOrigins Transport::takeRecentOrigins()
{
    return std::exchange(recentOrigins(), {});
}

void Transport::setOffline(bool offline)
{
    if (std::exchange(offline_, offline) != offline)
        emit offlineChanged(offline);
}

Task<QJsonObject> Transport::get(const QString &path)
{
    auto origin = std::make_shared<AnswerOrigin>();
    if (recentOrigins().isEmpty()) // what no load took by the next turn belongs to none
        QTimer::singleShot(0, this, [] { recentOrigins().clear(); });
    recentOrigins().append(origin);

    Task<ProbeAnswer> raw = exchange({"GET", path, {}, {}, kGetTimeout});
    if (!keeper_ || !keepable(path))
        return decodeAnswer(raw);
    TaskSource<ProbeAnswer> answered;
    raw.then(
        this,
        [this, path, answered](const ProbeAnswer &answer) {
            setOffline(false);
            if (answer.status >= 200 && answer.status < 300 && keeper_)
                keeper_->keep(path, answer.body);
            answered.resolve(answer);
        },
        [this, path, origin, answered](const Failure &failure) {
            keptInstead(path, failure, origin).forwardTo(this, answered);
        });
    return decodeAnswer(answered.task());
}

Task<ProbeAnswer> Transport::keptInstead(const QString &path, const Failure &failure,
                                         const std::shared_ptr<AnswerOrigin> &origin)
{
    const bool unreachable = failure.kind() == Failure::Kind::Network || failure.kind() == Failure::Kind::Timeout;
    if (!unreachable || addressRefusal() || !keeper_)
        return Task<ProbeAnswer>::failed(failure);
    setOffline(true);
    return keeper_->recall(path).andThen<ProbeAnswer>(
        this, [failure, origin](const std::optional<AnswerKeeper::Kept> &kept) {
            if (!kept)
                return Task<ProbeAnswer>::failed(failure);
            origin->keptAt = kept->savedAt;
            return Task<ProbeAnswer>::resolved(ProbeAnswer{200, kept->body});
        });
}

Task<QJsonObject> Transport::post(const QString &path, const JsonBody &body, const ActionKey &action)
{
    return send({"POST", path, "application/json", body.toJson(), kPostTimeout, action});
}

Task<QJsonObject> Transport::postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                       std::chrono::milliseconds timeout, const ActionKey &action)
{
    return send({"POST", path, contentType, bytes, timeout, action});
}

Task<QJsonArray> Transport::listUnder(Task<QJsonObject> answer, const QString &key, bool missingIsEmpty)
{
    return answer.andThen<QJsonArray>(this, [key, missingIsEmpty](const QJsonObject &object) {
        const QJsonValue list = object.value(key);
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
