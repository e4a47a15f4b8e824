#pragma once

// Transport: how every request reaches the lab's server. Api owns the one Transport;
// the endpoint areas (orders_api.h, personal_api.h, admin_api.h, shop_api.h) and the
// transfer jobs send through it.
//
// Request conventions:
//  - base URL + path (the path may carry a query string it has already encoded); only
//    https, or plain http to a loopback host, is ever contacted;
//  - "Authorization: Bearer {token}" whenever a token is held, also an empty one;
//  - JSON bodies keep their key order (JsonBody);
//  - time-outs cover the whole answer: GET 60 s, JSON POST 300 s, chunk PUT 600 s,
//    raw-body POSTs their own; a time-out is Failure::Kind::Timeout;
//  - every answer is decoded as UTF-8 JSON; a body that is not an object becomes
//    {"error": "Server javobi tushunarsiz ({status})"}; status >= 400 is an ApiException;
//  - a request that changes something (any verb but GET, HEAD and OPTIONS) reaches the
//    server at most once, and carries "Idempotency-Key: {ActionKey}" (see below).
//
// At most once. Qt's HTTP/1 channel (QHttpNetworkConnectionChannel::_q_error) sends a
// request again by itself when its connection reports RemoteHostClosedError while the
// request is being written or its answer awaited (up to 3 times, whatever the verb),
// and also after a 307/308 or a 401 challenge; before each such resend it rewinds the
// request's body (QHttpNetworkConnectionChannel::resetUploadData) and, when the body
// cannot be rewound, ends the reply with QNetworkReply::ContentReSendError instead
// ("the request needed to be sent again, but this failed for example because the
// upload data could not be read a second time"). Qt 6.4 has no request attribute that
// turns the resend off, and a fresh connection or "Connection: close" does not change
// it: the resend happens on whichever connection the request went out on. So the body
// of every state-changing request is a device that can be rewound only until Qt has
// taken its first byte: a request that may have reached the server is never sent a
// second time, and the connection's loss is a network failure (kLostAfterSending).

#include "net/action_key.h"
#include "net/json_body.h"
#include "core/task.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

class AnswerKeeper;
class QNetworkAccessManager;
class QNetworkRequest;

// A raw answer: any HTTP status and its body.
struct ProbeAnswer {
    int status = 0;
    QByteArray body;
};

// Where the answer of a GET came from: the server, or (keptAt set) the kept copy of
// an earlier answer, served because the server could not be reached.
struct AnswerOrigin {
    std::optional<QDateTime> keptAt;
};
using AnswerOrigins = QList<std::shared_ptr<const AnswerOrigin>>;

class Transport : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kGetTimeout{60};
    static constexpr std::chrono::seconds kPostTimeout{300};
    static constexpr std::chrono::seconds kChunkTimeout{600};
    // The failure's text when the connection was lost after a state-changing request went
    // out and before its answer: the server may have done the work.
    static const QString kLostAfterSending;

    struct Request {
        QByteArray verb;
        QString path;
        QByteArray contentType;
        QByteArray body;
        std::chrono::milliseconds timeout;
        // The action a state-changing request belongs to; a fresh key when not given.
        std::optional<ActionKey> action = std::nullopt;
    };

    // True for every verb but GET, HEAD and OPTIONS.
    static bool changesState(const QByteArray &verb);

    explicit Transport(QObject *parent = nullptr);

    // --- Address ------------------------------------------------------------
    QUrl baseUrl() const { return baseUrl_; }
    // Refuses (and keeps the old address) a URL that isAllowedServerUrl rejects.
    bool setBaseUrl(const QUrl &url);
    // True for https, and for plain http to a loopback host only.
    static bool isAllowedServerUrl(const QUrl &url);
    // The failure of every request while the base URL is not allowed, or none.
    std::optional<Failure> addressRefusal() const;
    QUrl urlFor(const QString &path) const;

    // --- Session header -----------------------------------------------------
    const std::optional<QString> &token() const { return token_; }
    void setToken(std::optional<QString> token) { token_ = std::move(token); }
    // A request for `path` with the session header.
    QNetworkRequest authedRequest(const QString &path) const;

    // --- Time ---------------------------------------------------------------
    // Multiplies every time-out and wait; tests make seconds into milliseconds.
    void setTimeScale(double scale) { timeScale_ = scale; }
    std::chrono::milliseconds scaled(std::chrono::milliseconds duration) const;

    // --- Sending ------------------------------------------------------------
    // A GET's good answer is kept by the keeper (when one is set); when the server
    // cannot be reached (no connection, time-out) the kept answer stands in for it.
    Task<QJsonObject> get(const QString &path);
    void setKeeper(AnswerKeeper *keeper) { keeper_ = keeper; }
    AnswerKeeper *keeper() const { return keeper_; }
    // The origins of the GETs sent since the event loop last turned: a page's load
    // takes those of the requests it was started with.
    static AnswerOrigins takeRecentOrigins();
    // True since a GET found the server unreachable, until the next answer.
    bool offline() const { return offline_; }
    // POSTs belong to `action`: by default a fresh one for each call.
    Task<QJsonObject> post(const QString &path, const JsonBody &body, const ActionKey &action = ActionKey());
    Task<QJsonObject> postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                std::chrono::milliseconds timeout, const ActionKey &action = ActionKey());
    // The answer decoded; status >= 400 fails with an ApiException.
    Task<QJsonObject> send(Request request);
    // The raw answer (any HTTP status); transport failures and the time-out fail.
    Task<ProbeAnswer> exchange(Request request);
    // One request on `client` with no conventions added (the probe and pictures), except
    // that a state-changing one is sent at most once and only an address that
    // isAllowedServerUrl accepts is reached.
    Task<ProbeAnswer> transmit(QNetworkAccessManager *client, const QNetworkRequest &request, const QByteArray &verb,
                               const QByteArray &body, std::chrono::milliseconds timeout);
    // The session's client.
    QNetworkAccessManager *client() const { return client_; }

    // --- Answers ------------------------------------------------------------
    Task<QJsonObject> decodeAnswer(Task<ProbeAnswer> answer);
    static QJsonObject decode(int status, const QByteArray &body);
    // The list under `key`: missing or null is empty when `missingIsEmpty`, anything
    // else but a list is a type failure.
    Task<QJsonArray> listUnder(Task<QJsonObject> answer, const QString &key, bool missingIsEmpty);
    // Success or failure only.
    Task<void> done(Task<QJsonObject> answer);

signals:
    void offlineChanged(bool offline);

private:
    void setOffline(bool offline);
    Task<ProbeAnswer> keptInstead(const QString &path, const Failure &failure,
                                  const std::shared_ptr<AnswerOrigin> &origin);

    QNetworkAccessManager *client_;
    QUrl baseUrl_;
    std::optional<QString> token_;
    double timeScale_ = 1.0;
    AnswerKeeper *keeper_ = nullptr;
    bool offline_ = false;
};
