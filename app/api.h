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
#include "transfer.h"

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
class QNetworkRequest;
class SecretStore;
class UploadConnection;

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
    // Callbacks of a transfer run only while `context` is alive and on screen (none
    // when it is null); the transfer itself belongs to Api and goes on when the caller
    // closes. Bind the returned task with then(context, ...) as usual.

    // A verified, chunked, resumable upload (upload_job.h); the result is the upload id.
    // onProgress gets (bytes the server holds, file size); onStatus the stage's text.
    Task<QString> uploadFile(const QString &localPath, const QString &kind, QObject *context,
                             TransferProgress onProgress, TransferStatus onStatus,
                             std::optional<qint64> orderId = std::nullopt);
    // A resumable download of an order file into downloadFolder() (download_job.h);
    // onProgress gets (bytes written, expected total).
    Task<DownloadResult> downloadFile(const QString &fileId, const QString &fileName, QObject *context,
                                      TransferProgress onProgress);
    // A design PDF awaiting approval, written to the temporary folder; the result is its path.
    Task<QString> approvalPdfDownload(qint64 approvalId, const QString &fileName);
    // The user's downloads folder, the documents folder where there is none, or the
    // folder set here (tests).
    QString downloadFolder() const;
    void setDownloadFolder(const QString &folder) { downloadFolder_ = folder; }

private:
    friend class UploadJob;
    friend class DownloadJob;
    Task<QString> sha256File(const QString &path);
    // The chunk PUT (600 s), on the upload's own connection (upload_connection.h).
    Task<QJsonObject> putBytes(const QString &path, const QByteArray &bytes, UploadConnection &via);
    QString downloadFolder_;

public:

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
    // The orders the server shows to this session ("orders" of GET /orders).
    Task<QJsonArray> orders();
    Task<QJsonObject> orderDetail(int orderId);
    // Workflow actions; their answers are only success or failure (printPhoto may carry "wage").
    Task<QJsonObject> takeDesign(int orderId);
    Task<QJsonObject> takePrint(int orderId);
    Task<QJsonObject> startDesign(int orderId);
    Task<QJsonObject> startPrint(int orderId);
    Task<QJsonObject> designFinish(int orderId);
    Task<QJsonObject> printFinish(int orderId);
    Task<QJsonObject> designPdf(int orderId, const QByteArray &pdf, const QString &fileName);
    Task<QJsonObject> printPhoto(int orderId, const QByteArray &image);
    // "implant_systems" and "surgical_kits".
    Task<QJsonObject> catalogs();
    // The services catalogue ("services"); a missing list is an empty one.
    Task<QJsonArray> services();
    Task<QJsonObject> createOrder(const JsonBody &order);
    // Sends every proposal at once and marks the proposals step done.
    Task<void> sendProposals(int orderId, const QList<JsonBody> &proposals);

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
    // The raw answer (any HTTP status); transport failures and the time-out fail.
    // One request on `client`: its status and body, or the failure of the transfer.
    Task<ProbeAnswer> transmit(QNetworkAccessManager *client, const QNetworkRequest &request, const QByteArray &verb,
                               const QByteArray &body, std::chrono::milliseconds timeout);
    Task<ProbeAnswer> exchange(Request request);
    // The answer decoded; status >= 400 fails with an ApiException.
    Task<QJsonObject> decodeAnswer(Task<ProbeAnswer> answer);
    Task<QJsonObject> send(Request request);
    Task<QJsonObject> get(const QString &path);
    Task<QJsonObject> post(const QString &path, const JsonBody &body);
    Task<QJsonObject> postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                std::chrono::milliseconds timeout);
    Task<void> save();
    Task<QJsonObject> orderAction(int orderId, const char *action);
    // The list under `key`: missing or null is empty, anything else but a list is a type failure.
    Task<QJsonArray> listUnder(Task<QJsonObject> answer, const QString &key, bool missingIsEmpty);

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
