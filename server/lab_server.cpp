/*
 * Runs an HTTP or HTTPS server on the loopback address over an SQLite database and folders of
 * files. A request goes from Http to LabServer::answer(), which picks a router, checks session,
 * role and body size, runs the handler and turns thrown errors into JSON; send() then writes the
 * reply, passing files through FileSender. The routes are built in the constructor, while start()
 * opens or seeds the data before it listens and stop() closes both. The remaining methods let
 * tests and demos fill, inspect or reset the same Lab state that the handlers use, so they need
 * the database open.
 */
#include "lab_server.h"

#include "lab.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

// Messages below warning are off by default, so the line that answer() logs for each request
// appears only when the info level is switched on for this category.
Q_LOGGING_CATEGORY(lcLabServer, "zorvel.labserver", QtWarningMsg)

using namespace lab;

namespace {

// Gives the spelling used when routes are registered and when requests are counted. A method
// without a case becomes "OTHER", which then goes through the router like the rest and gets its
// error answer there.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

// Sends a file (or a slice of it) to a socket as the socket drains, so that a file of
// any size passes with at most a few blocks in memory. Lives as long as the socket.
class FileSender : public QObject {
public:
    static constexpr qint64 kBlock = 256 * 1024;
    // New blocks are queued while less than this is waiting, so a transfer holds less than 1 MiB
    // plus one block, 1.25 MiB, in the socket's buffer.
    static constexpr qint64 kHighWater = 1024 * 1024;

    // Takes over a file already positioned at the first byte to send. The socket is the parent, so
    // a dropped connection deletes the sender and closes the file with it.
    FileSender(QTcpSocket *socket, std::unique_ptr<QFile> file, qint64 length)
        : QObject(socket), socket_(socket), file_(std::move(file)), remaining_(length)
    {
        connect(socket_, &QIODevice::bytesWritten, this, &FileSender::pump);
        // The first blocks are queued at once; from then on each bytesWritten signal brings the
        // next ones.
        pump();
    }

private:
    void pump()
    {
        // For a 3 MiB file on an idle socket the first call queues four blocks of 256 KiB and
        // stops at the mark; later calls top the buffer up as it drains.
        while (remaining_ > 0 && socket_->bytesToWrite() < kHighWater) {
            // The smaller of the two keeps the read inside the requested slice: with 300 KiB left
            // it takes 256 and then 44, even if the file goes on after that.
            const QByteArray block = file_->read(qMin(kBlock, remaining_));
            if (block.isEmpty()) {
                // The file shrank or cannot be read: the client sees a short body, never wrong bytes.
                qCWarning(lcLabServer, "download cut: %s", qPrintable(file_->errorString()));
                // The head has already promised a Content-Length that can't be met, so the
                // connection can't carry another reply and has to be dropped.
                socket_->abort();
                return;
            }
            socket_->write(block);
            remaining_ -= block.size();
        }
        // All bytes are in the socket's buffer by now. Disconnecting keeps later replies on the
        // same connection from calling pump() again. Deletion is deferred because this may run
        // inside the socket's signal or, for a small file, still inside the constructor.
        if (remaining_ == 0) {
            disconnect(socket_, nullptr, this, nullptr);
            deleteLater();
        }
    }

    QTcpSocket *socket_;
    std::unique_ptr<QFile> file_;
    // Bytes not yet handed to the socket; the transfer is done when it reaches 0.
    qint64 remaining_;
};

// Writes the status line and headers but no body. The length is passed separately because for a
// file it is the size of the slice, which no body in memory could tell.
void writeHead(QHttpServerResponder &responder, int status, const QByteArray &contentType, qint64 length,
               const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(length));
    // Replies are marked no-store unless the handler set its own caching, as the public picture
    // routes do. The comparison is exact, so handlers must spell the header "Cache-Control".
    const bool cacheable = std::any_of(headers.begin(), headers.end(),
                                       [](const auto &h) { return h.first == "Cache-Control"; });
    if (!cacheable)
        responder.writeHeader("Cache-Control", "no-store");
    for (const auto &[key, value] : headers)
        responder.writeHeader(key, value);
}

// A reply has one of two forms: a body in memory when filePath is empty, otherwise a slice of a
// file given by offset and length.
void send(const Reply &reply, QHttpServerResponder &responder)
{
    if (reply.filePath.isEmpty()) {
        writeHead(responder, reply.status, reply.contentType, reply.body.size(), reply.headers);
        responder.writeBody(reply.body);
        return;
    }
    auto file = std::make_unique<QFile>(reply.filePath);
    // Opening and seeking come before anything is written, since a 500 can still be sent only
    // while the head has not gone out.
    if (!file->open(QIODevice::ReadOnly) || !file->seek(reply.offset)) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                                           QStringLiteral("Faylni o'qib bo'lmadi")}})
                                    .toJson(QJsonDocument::Compact);
        writeHead(responder, 500, "application/json", body.size(), {});
        responder.writeBody(body);
        return;
    }
    writeHead(responder, reply.status, reply.contentType, reply.length, reply.headers);
    responder.writeBody(QByteArray()); // ends the head
    // The sender works on the socket because the responder is gone once handleRequest() returns.
    // With a length of 0 there is nothing to stream, and the file closes here.
    if (reply.length > 0)
        new FileSender(responder.socket(), std::move(file), reply.length);
}

} // namespace

// The message is inserted after the extra fields, so "error" holds it even if extra brings a key
// of the same name.
Reply lab::errorReply(const HttpError &e)
{
    QJsonObject body = e.extra;
    body.insert(QStringLiteral("error"), e.message);
    return Reply::json(body, e.status);
}

// The HTTP front: every request goes through one dispatcher, so routing, the session
// check, the body limit and the error answers are the same for every endpoint.
class LabServer::Http : public QAbstractHttpServer {
public:
    Http(LabServer *owner) : QAbstractHttpServer(owner), owner_(owner) {}

protected:
    // The reply is complete or under way when this returns. Returning true tells the base class
    // that the request was handled.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        send(owner_->answer(request), responder);
        return true;
    }
    // The base class requires this override, but it has no work here: handleRequest() accepts
    // every request, and answer() makes the 404 itself.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    LabServer *owner_;
};

// The path is made absolute at once, so a later change of working directory does not move the
// data. Routes are added before openData() has run, so registering them must not depend on an open
// database.
LabServer::LabServer(const QString &dataDir, QObject *parent)
    : QObject(parent), lab_(std::make_unique<Lab>()), api_(std::make_unique<Router>()),
      site_(std::make_unique<Router>())
{
    lab_->dataDir = QDir(dataDir).absolutePath();
    http_ = new Http(this);
    buildRoutes();
}

// stop() uses http_ and so has to come first. The explicit delete matters because http_ is also a
// child of this object: left to ~QObject, it would go after lab_ and the routers had already been
// destroyed.
LabServer::~LabServer()
{
    stop();
    // Connections go before the state their handlers use.
    delete http_;
    http_ = nullptr;
}

// The API modules register their paths without "/api/v1", because answer() cuts it off before
// matching. A new module has to be added here to be reachable.
void LabServer::buildRoutes()
{
    addAuthRoutes(*api_, *lab_);
    addOrderRoutes(*api_, *lab_);
    addFileRoutes(*api_, *lab_);
    addPersonalRoutes(*api_, *lab_);
    addAdminRoutes(*api_, *lab_);
    addMoneyRoutes(*api_, *lab_);
    addShopRoutes(*api_, *lab_);
    addSiteRoutes(*site_, *lab_);
}

// The steps run in a fixed order: route, session, role, body size, handler. A step that fails
// throws, which skips the rest, and the catch blocks turn the exception into a reply, so no error
// of theirs leaves this method.
Reply LabServer::answer(const QHttpServerRequest &request)
{
    // Encoded, so that a "/" inside a segment (%2F) does not split it; the router decodes
    // each segment on its own.
    const QString path = request.url().path(QUrl::FullyEncoded);
    const QByteArray method = methodName(request.method());
    static const QString prefix = QStringLiteral("/api/v1");
    // The added slash keeps look-alikes out: "/api/v1" and "/api/v1/orders" belong to the API,
    // "/api/v10" goes to the site router.
    const bool api = path == prefix || path.startsWith(prefix + QLatin1Char('/'));
    const Router &router = api ? *api_ : *site_;
    Reply reply;
    try {
        // The prefix is 7 characters long, so "/api/v1/orders" is matched as "/orders".
        const Router::Match match = router.match(method, api ? path.mid(prefix.size()) : path);
        // pathKnown separates a path that exists for another method, answered with 405, from one
        // that does not exist, answered with 404.
        if (!match.route) {
            if (match.pathKnown)
                fail(405, QStringLiteral("Bu manzil %1 so'rovini qabul qilmaydi").arg(QString::fromLatin1(method)));
            notFound(QStringLiteral("Bunday manzil yo'q"));
        }
        Ctx c(*lab_, request, match.args);
        // An open route gets no authentication, so its handler must not count on c.session being
        // filled.
        if (!match.route->open) {
            c.session = authenticate(*lab_, request.value("authorization"));
            c.require(match.route->roles);
        }
        // Coming after the session check, this lets a caller without a valid session get that
        // error rather than one about size. maxBody is in bytes, while the message shows whole
        // megabytes.
        if (request.body().size() > match.route->maxBody)
            fail(413, QStringLiteral("So'rov hajmi juda katta (ko'pi bilan %1 MB)")
                          .arg(match.route->maxBody / (1024 * 1024)));
        reply = answerOnce(c, method, match.route->handler);
    } catch (const HttpError &e) {
        reply = errorReply(e);
    } catch (const std::exception &e) {
        // The exception text goes to the log, and the client gets a general message, so internal
        // details stay on the server.
        qCWarning(lcLabServer, "internal error on %s %s: %s", method.constData(), qPrintable(path), e.what());
        reply = errorReply(HttpError{500, QStringLiteral("Server ichki xatosi"), {}});
    }
    qCInfo(lcLabServer, "%s %s -> %d", method.constData(), qPrintable(path), reply.status);
    // Counted for the tests that ask, within bounds: every odd path would be a key of its
    // own, and a long run of them would grow the server without end.
    constexpr qsizetype kCountedKeys = 4096;
    // Together the two limits keep the keys within 4096 * 1024 bytes, 4 MiB.
    constexpr qsizetype kCountedKeyBytes = 1024;
    // The path is the encoded one with its prefix and without the query, and requestCount() must
    // be asked for the same form.
    QByteArray key = method + ' ' + path.toUtf8();
    // Keys already in the table go on counting when it is full; only new ones are left out.
    if (const auto known = requestCounts_.find(key); known != requestCounts_.end())
        ++*known;
    else if (requestCounts_.size() < kCountedKeys && key.size() <= kCountedKeyBytes)
        requestCounts_.insert(std::move(key), 1);
    return reply;
}

// Brings the data folder to a usable state and can be called again while the database is open,
// when it does nothing. A new folder gets the schema and demo data, a current one keeps its
// content, and one of a lower schema version is replaced.
bool LabServer::openData()
{
    if (lab_->db.isOpen())
        return true;
    QDir dir;
    if (!dir.mkpath(lab_->dataDir) || !dir.mkpath(lab_->filesDir()) || !dir.mkpath(lab_->mediaDir())) {
        qCWarning(lcLabServer, "cannot create the data folder %s", qPrintable(lab_->dataDir));
        return false;
    }
    if (!lab_->db.open(lab_->dataDir + QStringLiteral("/lab.sqlite")))
        return false;
    try {
        // hasSchema() is asked first, since an empty database has no version worth comparing. A
        // version equal to or above kSchemaVersion is left alone.
        if (lab_->db.hasSchema() && lab_->db.schemaVersion() < Db::kSchemaVersion) {
            // A folder made by an older server keeps money in floating-point columns: it is
            // made afresh with the demo data rather than converted with silent rounding.
            qCWarning(lcLabServer, "the data folder %s was made by an older server: it is recreated with the demo data",
                      qPrintable(lab_->dataDir));
            // The database must be closed before its files are deleted; an open connection would
            // block the removal on Windows and elsewhere go on using the deleted file.
            lab_->db.close();
            removeData();
            // removeData() also deleted these two folders. The new database has no schema, so
            // control goes on to the seeding below.
            if (!dir.mkpath(lab_->filesDir()) || !dir.mkpath(lab_->mediaDir())
                || !lab_->db.open(lab_->dataDir + QStringLiteral("/lab.sqlite")))
                return false;
        }
        if (!lab_->db.hasSchema()) {
            // One transaction: a folder is either fully prepared or left as it was.
            Db::Tx tx(lab_->db);
            lab_->db.createSchema();
            // The lab:: qualifier is needed, because inside this class the plain name finds the
            // member seedDemo(), which takes no argument.
            lab::seedDemo(*lab_);
            tx.commit();
        } else {
            lab_->db.addMissingTables();
        }
    } catch (const HttpError &e) {
        qCWarning(lcLabServer, "cannot prepare the data folder: %s", qPrintable(e.message));
        // Closing makes the next call start over. Left open, the check at the top would report the
        // half-prepared folder as ready.
        lab_->db.close();
        return false;
    }
    return true;
}

// Port 0 lets the system pick a free one, and port_ then holds the real number. If the server
// already runs, the call succeeds without change, even when another port is asked for.
bool LabServer::start(quint16 port)
{
    if (port_ != 0)
        return true;
    // Data comes before listening, so no request can arrive while the database is still closed or
    // being seeded.
    if (!openData())
        return false;
    port_ = http_->listen(QHostAddress::LocalHost, port);
    if (port_ == 0)
        qCWarning(lcLabServer, "cannot listen on 127.0.0.1:%u", unsigned(port));
    return port_ != 0;
}

// Resetting port_ to 0 is what allows start() to run again. The database is closed too, so the
// query helpers below need a new start() or seedDemo() before they find anything.
void LabServer::stop()
{
    for (QTcpServer *server : http_->servers()) {
        server->close();
        server->deleteLater();
    }
    port_ = 0;
    lab_->db.close();
}

// Useful only while the server runs, because port_ is 0 before start() and after stop().
QUrl LabServer::siteUrl() const
{
    QUrl url;
    url.setScheme(tls_ ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    return url;
}

QUrl LabServer::baseUrl() const
{
    QUrl url = siteUrl();
    // Must stay equal to the prefix that answer() looks for.
    url.setPath(QStringLiteral("/api/v1"));
    return url;
}

// Both files must be PEM. Call it before start(), because the kind of socket is chosen when
// listening begins. On false nothing has changed and the server stays as it was.
bool LabServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    QFile certFile(certificateFile);
    QFile keyFileIo(keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFileIo.open(QIODevice::ReadOnly))
        return false;
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    // The key type has to be named in advance, so RSA is tried first and elliptic curve second.
    QSslKey key(&keyFileIo, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        // The first attempt has read the file to its end; without the rewind the second would see
        // no data.
        keyFileIo.seek(0);
        key = QSslKey(&keyFileIo, QSsl::Ec, QSsl::Pem);
    }
    if (certificate.isNull() || key.isNull())
        return false;
    http_->sslSetup(certificate, key);
    tls_ = true;
    return true;
}

// Needs a closed database. The -wal and -shm files must go with the main one, or SQLite could meet
// a log that belongs to a deleted database. The two in-memory tables are cleared because their
// entries refer to the old data.
void LabServer::removeData()
{
    for (const char *name : {"lab.sqlite", "lab.sqlite-wal", "lab.sqlite-shm"})
        QFile::remove(lab_->dataDir + QLatin1Char('/') + QLatin1String(name));
    QDir(lab_->filesDir()).removeRecursively();
    QDir(lab_->mediaDir()).removeRecursively();
    lab_->uploadHashes.clear();
    lab_->lastResetCodes.clear();
}

// Throws away all stored data, then relies on openData() finding no schema and seeding afresh. A
// listening server keeps its port.
void LabServer::seedDemo()
{
    lab_->db.close();
    removeData();
    openData();
}

// Starts from fresh demo data, so calling it twice does not pile a second year onto the first.
void LabServer::seedDemoYear()
{
    seedDemo();
    lab::seedDemoYear(*lab_);
}

// Passes no Lab along, so the setting is not tied to this one server.
void LabServer::setPasswordIterations(int iterations)
{
    lab::setPasswordIterations(iterations);
}

void LabServer::setClockOffset(qint64 seconds)
{
    lab_->clockOffset = seconds;
}

qint64 LabServer::clockOffset() const
{
    return lab_->clockOffset;
}

void LabServer::setTokenLifetime(qint64 seconds)
{
    lab_->tokenLifetime = seconds;
}

// Opens a session without asking for a password. The user must be active and hold the role; an
// empty role takes the first in the comma-separated list, so "a,b" gives "a". An empty result
// covers an unknown user, a role not held and a database error alike.
QString LabServer::issueToken(const QString &username, const QString &role)
{
    try {
        const QVariantMap user = lab_->db.one(
            QStringLiteral("SELECT id, roles FROM users WHERE username = ? AND active = 1"), {username});
        if (user.isEmpty())
            return QString();
        const QStringList roles = user.value(QStringLiteral("roles")).toString().split(QLatin1Char(','));
        const QString chosen = role.isEmpty() ? roles.value(0) : role;
        if (!roles.contains(chosen))
            return QString();
        return createSession(*lab_, user.value(QStringLiteral("id")).toLongLong(), chosen, QStringLiteral("test"));
    } catch (const HttpError &) {
        return QString();
    }
}

// Empty when no code is recorded for the user, which is also the case after the data has been
// removed.
QString LabServer::lastResetCode(const QString &username) const
{
    return lab_->lastResetCodes.value(username);
}

namespace {

// Builds the public record from a row of the files table. The path is made from the id, not the
// original name, and is filled in even when the file itself is no longer on disk.
LabServer::StoredFile fileFrom(const Lab &lab, const QVariantMap &row)
{
    LabServer::StoredFile f;
    f.id = row.value(QStringLiteral("id")).toString();
    f.name = row.value(QStringLiteral("orig_name")).toString();
    f.kind = row.value(QStringLiteral("kind")).toString();
    f.size = row.value(QStringLiteral("size")).toLongLong();
    f.complete = row.value(QStringLiteral("complete")).toInt() == 1;
    // An unfinished upload shows no hash, so a caller can't take a value in its row for that of
    // the whole file.
    f.sha256 = f.complete ? row.value(QStringLiteral("sha256")).toString() : QString();
    f.onlyInBot = row.value(QStringLiteral("tg_only")).toInt() == 1;
    f.path = lab.filesDir() + QLatin1Char('/') + f.id;
    return f;
}

} // namespace

// An unknown id and a database error both give a default StoredFile, which callers recognise by
// its empty id.
LabServer::StoredFile LabServer::storedFile(const QString &fileId) const
{
    try {
        const QVariantMap row = lab_->db.one(QStringLiteral("SELECT * FROM files WHERE id = ?"), {fileId});
        return row.isEmpty() ? StoredFile() : fileFrom(*lab_, row);
    } catch (const HttpError &) {
        return StoredFile();
    }
}

QString LabServer::fileSha256(const QString &fileId) const
{
    return storedFile(fileId).sha256;
}

// rowid settles the order of files created at the same moment, which keeps the list stable between
// calls. A database error gives an empty list, just like an order without files.
QList<LabServer::StoredFile> LabServer::orderFiles(qint64 orderId) const
{
    QList<StoredFile> files;
    try {
        const auto rows = lab_->db.all(
            QStringLiteral("SELECT * FROM files WHERE order_id = ? ORDER BY created_at, rowid"), {orderId});
        for (const QVariantMap &row : rows)
            files.append(fileFrom(*lab_, row));
    } catch (const HttpError &) {
    }
    return files;
}

bool LabServer::keepFileOnlyInBot(const QString &fileId)
{
    const StoredFile f = storedFile(fileId);
    if (f.id.isEmpty())
        return false;
    // The row is marked before the file is removed. If the update throws, the file is still in
    // place; the other way round, the row could describe a file that is gone.
    lab_->db.run(QStringLiteral("UPDATE files SET tg_only = 1 WHERE id = ?"), {fileId});
    QFile::remove(f.path);
    return true;
}

// 0 stands for both an unknown order number and a database error.
qint64 LabServer::orderId(const QString &orderNo) const
{
    try {
        return lab_->db.value(QStringLiteral("SELECT id FROM orders WHERE order_no = ?"), {orderNo}).toLongLong();
    } catch (const HttpError &) {
        return 0;
    }
}

// Everything but the starting number follows from the loop index, so the same count gives the same
// mix of orders. One transaction holds them all: a failed insert leaves none behind.
bool LabServer::addGeneratedOrders(int count)
{
    static const char *const firstNames[] = {"Aziz", "Malika", "Bekzod", "Nodira", "Sherzod", "Gulnora", "Anvar",
                                             "Zarina", "Jamshid", "Madina", "Sanjar", "Feruza", "Rustam", "Olim"};
    static const char *const lastNames[] = {"Rahimov", "Yusupova", "Tursunov", "Karimova", "Aliyev", "Rashidova",
                                            "Qodirov", "Umarova", "Sobirov", "Ergasheva", "Hamidov", "Mirzayev"};
    static const char *const services[] = {"Xirurgik shablon (to'liq)", "Xirurgik shablon (3+ implant)",
                                           "Pechat: shablon (SLA)", "Pechat: model (butun)"};
    static const char *const implants[] = {"Straumann BLT", "Osstem TS III", "Nobel Biocare", "MIS C1", ""};
    static const char *const statuses[] = {"yangi", "loyihalashda", "korilmoqda", "tasdiqlandi", "pechat_kutilmoqda",
                                           "pechatda", "chiqarishda", "tayyor", "rad", "bekor"};
    try {
        const qint64 doctor = userId(QStringLiteral("998901112233"));
        // Numbering continues after the highest id in the table, so a second call does not repeat
        // the "G-" numbers of the first.
        const qint64 first = lab_->db.value(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM orders")).toLongLong();
        Db::Tx tx(lab_->db);
        for (int i = 0; i < count; ++i) {
            const qint64 n = first + i;
            // For i = 25 the name is lastNames[1] with firstNames[2], and pairs repeat after 168
            // orders. Steps of 7 modulo 10 reach all ten statuses. The last two services are the
            // print ones, hence print_only when i % 4 >= 2. Days stop at 28 to exist in every
            // month: i = 13 gives 2026-02-14 11:00.
            lab_->db.run(QStringLiteral("INSERT INTO orders(order_no, doctor_id, patient_name, service_name, price,"
                                        " implant_system, operation_dt, status, print_only, created_at)"
                                        " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("G-%1").arg(n), doctor,
                          QStringLiteral("%1 %2").arg(QLatin1String(lastNames[i % 12]), QLatin1String(firstNames[(i / 12) % 14])),
                          QLatin1String(services[i % 4]), 1200000, QLatin1String(implants[(i / 3) % 5]),
                          QStringLiteral("2026-%1-%2 %3:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                              .arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(8 + i % 10, 2, 10, QLatin1Char('0')),
                          QLatin1String(statuses[(i * 7) % 10]), i % 4 >= 2 ? 1 : 0,
                          QStringLiteral("2025-%1-%2 10:15:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                              .arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
        }
        tx.commit();
        return true;
    } catch (const HttpError &) {
        return false;
    }
}

// Writes a real picture file for each product, so the shop pages have something to load through
// the media route. Returning early leaves the transaction uncommitted, and no product rows are
// kept.
bool LabServer::addGeneratedProducts(int count)
{
    try {
        const QVariantList categories = [&] {
            QVariantList ids;
            for (const QVariantMap &row : lab_->db.all(QStringLiteral("SELECT id FROM shop_categories ORDER BY id")))
                ids.append(row.value(QStringLiteral("id")));
            return ids;
        }();
        const QString folder = lab_->mediaDir() + QStringLiteral("/shop");
        QDir().mkpath(folder);
        Db::Tx tx(lab_->db);
        for (int i = 0; i < count; ++i) {
            // The name needs the form that media() checks, or the picture could not be fetched.
            const QString name = randomHex(16) + QStringLiteral(".jpg");
            QFile out(folder + QLatin1Char('/') + name);
            if (!out.open(QIODevice::WriteOnly) || out.write(productPicture(i, QStringLiteral("jpg"))) <= 0)
                return false;
            // Every fifth product is priced in dollars and the others in the local column, with 0
            // in the one not used. i = 0 costs 500 cents, i = 5 costs 1125, and i = 1 costs 11500
            // in narx.
            const bool dollars = i % 5 == 0;
            lab_->db.run(QStringLiteral("INSERT INTO shop_products(nomi, tavsif, narx, narx_usd_cents, category_id, photo, aktiv)"
                                        " VALUES(?, ?, ?, ?, ?, ?, 1)"),
                         {QStringLiteral("Mahsulot %1").arg(i + 1), QStringLiteral("Tavsif %1").arg(i + 1),
                          dollars ? 0 : 10000 + (i % 97) * 1500, dollars ? 500 + (i % 40) * 125 : 0,
                          categories.isEmpty() ? QVariant() : categories.at(i % categories.size()),
                          QStringLiteral("/media/shop/") + name});
        }
        tx.commit();
        return true;
    } catch (const HttpError &) {
        return false;
    }
}

// An empty string means no such order or a database error.
QString LabServer::orderStatus(qint64 orderId) const
{
    try {
        return lab_->db.value(QStringLiteral("SELECT status FROM orders WHERE id = ?"), {orderId}).toString();
    } catch (const HttpError &) {
        return QString();
    }
}

// Gives 0 for a request never seen, and also for one that answer() left out because the table was
// full or the key too long.
int LabServer::requestCount(const QByteArray &method, const QString &path) const
{
    return requestCounts_.value(method + ' ' + path.toUtf8());
}

// Runs the SQL as given, with args filling its placeholders in order. A failed query gives an
// invalid QVariant instead of an exception.
QVariant LabServer::queryValue(const QString &sql, const QVariantList &args) const
{
    try {
        return lab_->db.value(sql, args);
    } catch (const HttpError &) {
        return QVariant();
    }
}

// Unlike issueToken(), this finds inactive users too. 0 means the name is unknown or the query
// failed.
qint64 LabServer::userId(const QString &username) const
{
    try {
        return lab_->db.value(QStringLiteral("SELECT id FROM users WHERE username = ?"), {username}).toLongLong();
    } catch (const HttpError &) {
        return 0;
    }
}
