#pragma once

// Api: the client's only road to the lab's server, and the holder of the session.
//
// Every page reaches the server through one typed operation per endpoint. Each
// operation returns a Task (task.h) that settles once with the decoded answer or a
// Failure; callers bind it to their page with Task::then so that a closed page
// never sees the answer.
//
// Request conventions:
//  - base URL + path (the path may carry a query string it has already encoded);
//  - "Authorization: Bearer {token}" whenever a token is held, also an empty one;
//  - JSON bodies keep their key order (JsonBody);
//  - time-outs cover the whole answer: GET 60 s, JSON POST 300 s, chunk PUT 600 s,
//    raw-body POSTs their own; a time-out is Failure::Kind::Timeout;
//  - every answer is decoded as UTF-8 JSON; a body that is not an object becomes
//    {"error": "Server javobi tushunarsiz ({status})"}; status >= 400 is an ApiException.

#include "json_body.h"
#include "task.h"

#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class SecretStore;

// The answer of a plain probe of an address (the connection check).
struct ProbeAnswer {
    int status = 0;
    QByteArray body;
};

class Api : public QObject {
    Q_OBJECT
public:
    static Api &I();

    // --- Session ------------------------------------------------------------
    const std::optional<QString> &token() const { return token_; }
    const QString &role() const { return role_; }
    const QString &name() const { return name_; }
    const QStringList &roles() const { return roles_; }
    const QString &avatar() const { return avatar_; }
    const QString &username() const { return username_; }
    bool authed() const { return token_ && !token_->isEmpty(); }

    Task<void> restore();
    Task<void> login(const QString &username, const QString &password);
    Task<void> refreshMe();
    Task<void> switchRole(const QString &role);
    Task<void> logout();
    Task<void> serverLogout();

    // --- File transfer ------------------------------------------------------

    // --- Password reset -----------------------------------------------------
    // Both are sent while signed out. The server sends a six-digit code by Telegram.
    // The answer's "message", or nothing when it has none.
    Task<std::optional<QString>> requestReset(const QString &phone);
    Task<void> confirmReset(const QString &phone, const QString &code, const QString &newPassword);

    // --- Notifications ------------------------------------------------------
    // The number of unread notifications. Never fails: every failure, 401 included,
    // gives 0, so that the shell's poll can never sign anyone out.
    Task<int> notifUnreadCount();

    // --- Pictures -------------------------------------------------------------
    // A picture from any address (avatars): GET with no session header, since the
    // address may lie outside the lab's server. Fails on a status other than 2xx
    // and on bytes that are not a picture.
    Task<QImage> fetchImage(const QUrl &url);

    // --- Orders -------------------------------------------------------------

    // --- Addresses ----------------------------------------------------------
    QUrl baseUrl() const { return baseUrl_; }
    // The server's site address: the base URL without "/api/v1".
    QUrl siteUrl() const;
    QUrl connectivityUrl() const { return connectivityUrl_; }
    // True for https, and for plain http to a loopback host only.
    static bool isAllowedServerUrl(const QUrl &url);

    // --- Connection check ---------------------------------------------------
    // GET with a fresh client and no headers; any HTTP status is an answer.
    Task<ProbeAnswer> probe(const QUrl &url, std::chrono::milliseconds timeout);
    // The addresses of a host name, or a failure.
    Task<QList<QHostAddress>> lookupHost(const QString &host, std::chrono::milliseconds timeout);

    // --- Settings injected by the program's start and by tests ---------------
    // Refuses (and keeps the old address) a URL that isAllowedServerUrl rejects.
    bool setBaseUrl(const QUrl &url);
    void setConnectivityUrl(const QUrl &url) { connectivityUrl_ = url; }
    void setSecretStore(SecretStore *store); // takes ownership
    SecretStore *secretStore() const { return secretStore_; }
    // Multiplies every time-out and wait; tests make seconds into milliseconds.
    void setTimeScale(double scale) { timeScale_ = scale; }
    std::chrono::milliseconds scaled(std::chrono::milliseconds duration) const;
    // True once the credential store turned out unreachable in this run.
    bool sessionPersistenceLost() const { return persistenceLost_; }

signals:
    // The OS credential store is unreachable: the session lasts for this run only.
    void sessionNotPersistent();

private:
    friend class TestApi; // exercises the request primitives directly
    explicit Api(QObject *parent = nullptr);

    struct Request {
        QByteArray verb;
        QString path;
        QByteArray contentType;
        QByteArray body;
        std::chrono::milliseconds timeout;
    };

    QUrl urlFor(const QString &path) const;
    void applyAuth(class QNetworkRequest &request) const;
    Task<QJsonObject> send(Request request);
    Task<QJsonObject> get(const QString &path);
    Task<QJsonObject> post(const QString &path, const JsonBody &body);
    Task<QJsonObject> postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                std::chrono::milliseconds timeout);
    Task<void> save();

    static QJsonObject decode(int status, const QByteArray &body);

    QNetworkAccessManager *client_;
    std::optional<QString> token_;
    QString role_;
    QString name_;
    QStringList roles_;
    QString avatar_;
    QString username_;

    QUrl baseUrl_;
    QUrl connectivityUrl_;
    SecretStore *secretStore_ = nullptr;
    double timeScale_ = 1.0;
    bool persistenceLost_ = false;
};
