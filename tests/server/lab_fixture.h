#pragma once

// Shared by the lab server's tests: a server on a fresh data folder with the demo data,
// and a small HTTP client that waits for each answer (the tests drive the server's
// contract over real HTTP, as any client would).

#include "lab_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject json; // the body as a JSON object ({} when it is not one)
    QHash<QByteArray, QByteArray> headers; // names in lower case

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QString error() const { return json.value(QStringLiteral("error")).toString(); }
};

class LabClient {
public:
    explicit LabClient(const QUrl &siteUrl) : site_(siteUrl) {}

    // `path` is under "/api/v1" unless it starts with "site:" ("site:/healthz").
    HttpAnswer get(const QString &path, const QString &token = QString(), const QByteArray &range = QByteArray());
    HttpAnswer post(const QString &path, const QJsonObject &body, const QString &token = QString());
    HttpAnswer send(const QByteArray &verb, const QString &path, const QByteArray &body, const QByteArray &contentType,
                    const QString &token, const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    // Signs in with a password; the token, or empty.
    QString login(const QString &username, const QString &password);

private:
    QNetworkAccessManager nam_;
    QUrl site_;
};

class LabFixture {
public:
    // Starts a server on a fresh temporary folder (demo data, cheap password hashes).
    LabFixture();
    bool ok() const { return server && server->isListening(); }

    // A bearer token for a demo user in a role (the first role when empty).
    QString token(const QString &username, const QString &role = QString());
    qint64 orderId(const QString &orderNo) const { return server->orderId(orderNo); }
    // Uploads bytes with the chunked protocol (chunks of `chunk` bytes); the upload id,
    // or empty when any step was refused.
    QString upload(const QString &token, const QByteArray &bytes, const QString &name, const QString &kind,
                   qint64 orderId = 0, qint64 chunk = 64 * 1024);
    // The workflow flags of an order that are true for a user, in name order.
    QStringList flags(qint64 orderId, const QString &token);

    QTemporaryDir dir;
    std::unique_ptr<LabServer> server;
    std::unique_ptr<LabClient> http;

private:
    QHash<QString, QString> tokens_;
};

// A value inside an answer by a dotted path ("kassa.naqd", "orders.0.order_no").
QJsonValue at(const QJsonObject &object, const QString &path);
// True when every key path exists; "list[].key" needs a non-empty list whose every item has the key.
QStringList missingKeys(const QJsonObject &object, const QStringList &paths);
// The SHA-256 of bytes as 64 lowercase hexadecimal digits.
QString sha256Of(const QByteArray &bytes);
// Bytes of a given length that differ from any other call's.
QByteArray someBytes(qint64 size, int seed);

// Demo accounts by role, as the tests use them.
namespace demo {
inline const QString doctor = QStringLiteral("998901112233");   // Dr. Aziz Rahimov
inline const QString doctor2 = QStringLiteral("998901112244");  // Dr. Malika Yusupova
inline const QString doctorNoTg = QStringLiteral("998935556677"); // Dr. Bekzod Tursunov (no Telegram)
inline const QString doctorNew = QStringLiteral("998933334455"); // Dr. Kamola Ahmedova (never charged)
inline const QString dual = QStringLiteral("998977778899");     // doctor and admin
inline const QString worker = QStringLiteral("jasur");
inline const QString worker2 = QStringLiteral("otabek");
inline const QString admin = QStringLiteral("admin");
inline const QString super = QStringLiteral("superadmin");
} // namespace demo
