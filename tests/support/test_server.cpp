/*
 * Answers HTTP/1.1 requests on a loopback port from a table of routes set by the test. Incoming
 * bytes gather in a buffer per connection; process() cuts whole requests out of it, records each
 * one and passes it to respond(), which looks up the reply and sends it now, after a delay or when
 * a gate opens. While a reply is held back the connection is marked waiting and later requests
 * stay in the buffer, so answers keep the order of the requests. After a full reply process() runs
 * again for what has gathered meanwhile.
 */
#include "test_server.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");

// The method is upper-cased both when registering and when looking up, so "post" and "POST" meet
// in one key.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

} // namespace

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

Reply Reply::json(int status, const QJsonObject &object)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

Reply Reply::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty())
        r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

Reply Reply::hang()
{
    Reply r;
    r.mode = Mode::Hang;
    return r;
}

Reply Reply::drop()
{
    Reply r;
    r.mode = Mode::Drop;
    return r;
}

Reply &Reply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

Reply &Reply::heldBy(std::shared_ptr<ReplyGate> gate)
{
    this->gate = std::move(gate);
    return *this;
}

Reply &Reply::after(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

Reply &Reply::cutAfterBytes(qint64 bytes)
{
    // Counted from the first byte of the status line, so a small value cuts inside the headers.
    cutAfter = bytes;
    return *this;
}

struct TestServer::Connection {
    // Turns null when the socket deletes itself after a disconnect; the record itself stays until
    // the server is destroyed.
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool waiting = false; // a reply for this connection is outstanding
};

TestServer::TestServer(QObject *parent) : QObject(parent), listener_(new QTcpServer(this))
{
    listener_->listen(QHostAddress::LocalHost, 0);
    connect(listener_, &QTcpServer::newConnection, this, &TestServer::accept);
}

TestServer::~TestServer()
{
    for (Connection *c : std::as_const(connections_))
        delete c;
}

quint16 TestServer::port() const
{
    return listener_->serverPort();
}

QUrl TestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port()));
}

QUrl TestServer::siteUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void TestServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    routes_.insert(routeKey(method, path), std::move(handler));
}

void TestServer::on(const QByteArray &method, const QString &path, const Reply &reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

void TestServer::onSequence(const QByteArray &method, const QString &path, QList<Reply> replies)
{
    // Shared, so that copies of the handler draw from one list. The last reply stays and repeats:
    // with a 500 and a 200, the first request gets 500 and all later ones 200. The list needs at
    // least one reply.
    auto queue = std::make_shared<QList<Reply>>(std::move(replies));
    on(method, path, [queue](const RecordedRequest &) {
        return queue->size() > 1 ? queue->takeFirst() : queue->first();
    });
}

QList<RecordedRequest> TestServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : requests_) {
        // A path matches with or without the API prefix: "/me" and "/api/v1/me" find the same
        // request.
        if (r.method == method.toUpper() && (r.path == path || r.fullPath == path))
            out.append(r);
    }
    return out;
}

void TestServer::dropAllConnections()
{
    for (Connection *c : std::as_const(connections_)) {
        if (c->socket)
            c->socket->abort();
    }
}

void TestServer::accept()
{
    while (QTcpSocket *socket = listener_->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        connections_.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
            connection->buffer += connection->socket->readAll();
            process(connection);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestServer::process(Connection *connection)
{
    while (!connection->waiting && connection->socket) {
        QByteArray &buffer = connection->buffer;
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        request.fullPath = target.path(QUrl::FullyDecoded);
        request.path = request.fullPath.startsWith(kApiPrefix) ? request.fullPath.mid(kApiPrefix.size())
                                                                : request.fullPath;
        // Kept encoded, so that an escaped & inside a value does not split it.
        request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // An empty or unreadable length becomes 0. With the head ending at 100 and a length of 20,
        // the request is whole from 124 bytes on.
        const qint64 length = request.header("content-length").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return; // the body is still coming
        request.body = buffer.mid(headEnd + 4, length);
        // Removed before respond(), because that may call process() again on the same buffer and
        // would find this request a second time.
        buffer.remove(0, headEnd + 4 + length);
        requests_.append(request);
        Q_EMIT requestReceived(request);
        respond(connection, request);
    }
}

Reply TestServer::replyFor(const RecordedRequest &request)
{
    // The path without the prefix is tried first, then the full one, and only then the handler for
    // everything else.
    for (const QString &path : {request.path, request.fullPath}) {
        const auto it = routes_.constFind(routeKey(request.method, path));
        if (it != routes_.constEnd())
            return (*it)(request);
    }
    if (other_)
        return other_(request);
    return Reply::json(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("topilmadi")}});
}

void TestServer::respond(Connection *connection, const RecordedRequest &request)
{
    // Chosen when the request arrives, even if it is sent later, so a held reply does not see
    // changes made while it waits.
    const Reply reply = replyFor(request);
    if (reply.mode == Reply::Mode::Hang) {
        connection->waiting = true; // never answers; the client gives up
        return;
    }
    auto send = [this, connection, reply] {
        // Looked at only when sending, because the client may have gone during a delay or behind a
        // closed gate.
        QTcpSocket *socket = connection->socket;
        if (!socket)
            return;
        if (reply.mode == Reply::Mode::Drop) {
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        bool hasLength = false;
        for (const auto &[name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            hasLength |= name.compare("content-length", Qt::CaseInsensitive) == 0;
        }
        // A length set by the reply wins, so a test can announce more bytes than it sends.
        if (!hasLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        const QByteArray whole = head + reply.body;
        // A cut at or past the end sends the whole reply; 0 sends nothing before the abort.
        if (reply.cutAfter >= 0 && reply.cutAfter < whole.size()) {
            socket->write(whole.left(reply.cutAfter));
            socket->flush();
            // Let the bytes leave before the reset.
            QTimer::singleShot(20, socket, [socket] { socket->abort(); });
            return;
        }
        socket->write(whole);
        // Requests that came during the wait raise no new readyRead, so they are processed from
        // here.
        connection->waiting = false;
        process(connection);
    };
    // A closed gate takes precedence, and the delay is then ignored; with an open gate the delay
    // counts.
    if (reply.gate && !reply.gate->isOpen()) {
        connection->waiting = true;
        // Single shot, so a gate released again does not send the reply twice.
        connect(reply.gate.get(), &ReplyGate::released, this, send, Qt::SingleShotConnection);
    } else if (reply.delay.count() > 0) {
        connection->waiting = true;
        QTimer::singleShot(reply.delay, this, send);
    } else {
        send();
    }
}
