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
//    {"error": "Server javobi tushunarsiz ({status})"}; status >= 400 is an ApiException.

#include "json_body.h"
#include "task.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class UploadConnection;

// A raw answer: any HTTP status and its body.
struct ProbeAnswer {
    int status = 0;
    QByteArray body;
};

class Transport : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kGetTimeout{60};
    static constexpr std::chrono::seconds kPostTimeout{300};
    static constexpr std::chrono::seconds kChunkTimeout{600};

    struct Request {
        QByteArray verb;
        QString path;
        QByteArray contentType;
        QByteArray body;
        std::chrono::milliseconds timeout;
    };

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
    Task<QJsonObject> get(const QString &path);
    Task<QJsonObject> post(const QString &path, const JsonBody &body);
    Task<QJsonObject> postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                std::chrono::milliseconds timeout);
    // The answer decoded; status >= 400 fails with an ApiException.
    Task<QJsonObject> send(Request request);
    // The raw answer (any HTTP status); transport failures and the time-out fail.
    Task<ProbeAnswer> exchange(Request request);
    // One request on `client` with no conventions added: the probe and pictures.
    Task<ProbeAnswer> transmit(QNetworkAccessManager *client, const QNetworkRequest &request, const QByteArray &verb,
                               const QByteArray &body, std::chrono::milliseconds timeout);
    // The chunk PUT (600 s), on an upload's own connection (upload_connection.h).
    Task<QJsonObject> putChunk(const QString &path, const QByteArray &bytes, UploadConnection &via);
    // The session's client, for streamed downloads.
    QNetworkAccessManager *client() const { return client_; }

    // --- Answers ------------------------------------------------------------
    Task<QJsonObject> decodeAnswer(Task<ProbeAnswer> answer);
    static QJsonObject decode(int status, const QByteArray &body);
    // The list under `key`: missing or null is empty when `missingIsEmpty`, anything
    // else but a list is a type failure.
    Task<QJsonArray> listUnder(Task<QJsonObject> answer, const QString &key, bool missingIsEmpty);
    // Success or failure only.
    Task<void> done(Task<QJsonObject> answer);

private:
    QNetworkAccessManager *client_;
    QUrl baseUrl_;
    std::optional<QString> token_;
    double timeScale_ = 1.0;
};
