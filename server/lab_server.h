#pragma once

// LabServer: the stand-in lab server, a small but complete implementation of the REST
// contract that the Zorvel client talks to (JSON over HTTP on 127.0.0.1, bearer
// tokens, chunked SHA-256-checked uploads, ranged downloads), with SQLite storage in
// a data folder. The zorvel-labserver program runs one; tests start one in-process:
//
//     QTemporaryDir dir;
//     LabServer server(dir.path());
//     QVERIFY(server.start());          // a free port; a new folder gets the demo data
//     Api::I().setBaseUrl(server.baseUrl());
//
// Everything runs on the thread's Qt event loop; no call blocks for long, and large
// files are streamed to and from disk.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QHttpServerRequest;

namespace lab {
struct Lab;
struct Reply;
class Router;
} // namespace lab

class LabServer : public QObject {
    Q_OBJECT
public:
    // One demo account (see demoAccounts()).
    struct DemoAccount {
        QString username;
        QString password;
        QStringList roles; // in the order the server lists them; the first is active after sign-in
        QString name;
    };

    // A stored file as the test hooks report it.
    struct StoredFile {
        QString id;
        QString name;   // the name given at upload (last path component only)
        QString kind;
        qint64 size = 0;
        QString sha256; // the verified digest; empty while the upload is incomplete
        bool complete = false;
        bool onlyInBot = false;
        QString path;   // where the bytes live on disk (a server-made name)
    };

    explicit LabServer(const QString &dataDir, QObject *parent = nullptr);
    ~LabServer() override;

    // Opens (or creates) the data folder and listens on 127.0.0.1. A folder without a
    // database gets the demo data. port 0 picks a free port. False when the folder
    // cannot be used or the port cannot be bound.
    bool start(quint16 port = 0);
    void stop();
    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "http(s)://127.0.0.1:{port}/api/v1" and the same without "/api/v1".
    QUrl baseUrl() const;
    QUrl siteUrl() const;

    // Serves https with this certificate and key (PEM files); call before start().
    bool useTls(const QString &certificateFile, const QString &keyFile);

    // Empties the data folder's database and files and writes the demo data again.
    void seedDemo();
    // The demo data and a year of business on top of it (see lab::seedDemoYear).
    void seedDemoYear();
    static QList<DemoAccount> demoAccounts();

    // ---- Test hooks ------------------------------------------------------------
    // None of these is reachable over HTTP.

    // Cost of password hashes created from now on (PBKDF2-SHA256 iterations, at least
    // 1000; process-wide; stored hashes keep their own cost). The default is 120000, or
    // 1000 while Qt's test mode is on (QStandardPaths::setTestModeEnabled, as the test
    // environment does), so that seeding and sign-in stay fast in tests.
    static void setPasswordIterations(int iterations);
    // Shifts the server's clock (seconds, may be negative): expires tokens and reset codes.
    void setClockOffset(qint64 seconds);
    qint64 clockOffset() const;
    // Lifetime of tokens issued from now on (seconds; default 30 days).
    void setTokenLifetime(qint64 seconds);
    // Signs a user in without the password; the role defaults to the user's first role.
    // Empty when the user is unknown or inactive or does not hold the role.
    QString issueToken(const QString &username, const QString &role = QString());
    // The last password-reset code sent to a user (the server also prints it with qInfo).
    QString lastResetCode(const QString &username) const;
    // A stored file by id (upload id = file id); an empty id when unknown.
    StoredFile storedFile(const QString &fileId) const;
    // The verified SHA-256 of a completed upload; empty when unknown or incomplete.
    QString fileSha256(const QString &fileId) const;
    // The files attached to an order, oldest first.
    QList<StoredFile> orderFiles(qint64 orderId) const;
    // Makes a file one that only the Telegram bot holds: its bytes are removed and a
    // download answers {"sent_to_telegram": true, ...}. False for an unknown file.
    bool keepFileOnlyInBot(const QString &fileId);
    // The id and status of an order by its number ("Z-1001"); 0 / empty when unknown.
    qint64 orderId(const QString &orderNo) const;
    QString orderStatus(qint64 orderId) const;
    // The id of a user by sign-in name; 0 when unknown.
    qint64 userId(const QString &username) const;
    // How many requests with this method and path (as sent, "/api/v1/..." without the
    // query) the server has answered since it was made, replays of an Idempotency-Key
    // and refusals included. Paths over 1 KB, and new paths once 4,096 are counted,
    // are not counted.
    int requestCount(const QByteArray &method, const QString &path) const;
    // The first value of the first row of a query on the server's database (bound
    // values only), or an invalid value when there is none or the query fails.
    QVariant queryValue(const QString &sql, const QVariantList &args = {}) const;
    // Adds `count` plain orders of the demo doctor (generated patients, services and
    // statuses) in one transaction, for measuring long lists. False on a database error.
    bool addGeneratedOrders(int count);
    // Adds `count` shop products, each with a picture of its own (about 480 px square,
    // JPEG) and a so'm or a dollar price, in the demo's categories. False on a failure.
    bool addGeneratedProducts(int count);

private:
    class Http;
    bool openData();
    // Deletes the database and the stored files of the data folder (closed beforehand).
    void removeData();
    void buildRoutes();
    lab::Reply answer(const QHttpServerRequest &request);

    std::unique_ptr<lab::Lab> lab_;
    std::unique_ptr<lab::Router> api_;
    std::unique_ptr<lab::Router> site_;
    Http *http_ = nullptr;
    QHash<QByteArray, int> requestCounts_;
    quint16 port_ = 0;
    bool tls_ = false;
};
