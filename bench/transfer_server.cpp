// A small HTTP/1.1 file server for the transfer benchmark: the chunked upload and the
// ranged download of the lab server's file endpoints, nothing else. Chunks stream to
// disk as they arrive (what arrived before a reset is kept, as a real server does),
// "complete" checks the SHA-256 of what was stored, downloads stream from disk with
// Range support. The client under test and curl talk to the same server.
//
// Usage: bench_transfer_server --port P --data DIR
//   DIR/uploads/{id}  what an upload holds
//   DIR/files/{id}    what /files/{id}/download serves

#include "transfer/file_digest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

// The most bytes a single read asks of a socket or a file.
constexpr qint64 kBlock = 1024 * 1024;
// pumpDownload stops queueing at this mark. The mark is checked before a block is added, so a
// socket's queue can reach just under 5 MiB: almost 4 MiB plus one block.
constexpr qint64 kHighWater = 4 * 1024 * 1024;

struct Upload {
    qint64 size = 0;
    QString sha256;
    // Also the offset the next chunk must name. It moves with each piece rather than each finished
    // chunk, so a client can resume in the middle of a chunk that was cut.
    qint64 held = 0;
    // QPointer turns null once the socket is deleted, so a dropped connection leaves nothing stale
    // to compare with or abort.
    QPointer<QTcpSocket> writer; // the connection whose chunk is streaming in
};

// Runs on the event loop's thread, in signal handlers, so the uploads need no lock. Each
// connection cycles through the same steps: onReadable collects a head, beginBody decides where
// the body goes, takeBody puts it there, finishRequest answers.
class Server : public QObject {
public:
    Server(const QString &data) : data_(data)
    {
        QDir(data_).mkpath(QStringLiteral("uploads"));
        QDir(data_).mkpath(QStringLiteral("files"));
        // One signal can stand for several waiting connections, so the queue is drained until it
        // returns null.
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = listener_.nextPendingConnection())
                adopt(socket);
        });
    }

    bool listen(quint16 port) { return listener_.listen(QHostAddress::LocalHost, port); }

private:
    struct Connection {
        QTcpSocket *socket = nullptr;
        QByteArray buffer;
        // The request being read.
        QByteArray method;
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers;
        // Kept between readyRead signals, so a body that arrives in parts carries on where it
        // stopped.
        qint64 bodyLeft = -1; // -1: reading the head
        QByteArray body;
        std::unique_ptr<QFile> sink;   // chunk being stored
        std::shared_ptr<Upload> upload;
        std::unique_ptr<QFile> source; // file being served
        qint64 sendLeft = 0;
    };

    void adopt(QTcpSocket *socket)
    {
        // Owned by no smart pointer: the disconnected handler below deletes it, and the other
        // handlers use it until then.
        auto *c = new Connection;
        c->socket = socket;
        // Without a limit Qt would take in all the client sends; with one, a slow disk holds the
        // sender back through TCP.
        socket->setReadBufferSize(4 * kBlock);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadable(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] { pumpDownload(c); });
        connect(socket, &QTcpSocket::disconnected, this, [c] {
            // The socket is still emitting this signal, so it can't be deleted on the spot.
            c->socket->deleteLater();
            delete c; // a chunk cut short keeps what reached the disk
        });
    }

    void onReadable(Connection *c)
    {
        for (;;) {
            if (c->bodyLeft < 0) {
                c->buffer += c->socket->read(kBlock);
                const qsizetype end = c->buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    // An incomplete head stays in the buffer until the next readyRead.
                    if (c->socket->bytesAvailable() == 0)
                        return;
                    continue;
                }
                parseHead(c, c->buffer.left(end));
                c->buffer.remove(0, end + 4);
                // A missing header reads as 0, so a plain GET skips the body loop and is answered
                // at once.
                c->bodyLeft = c->headers.value("content-length").toLongLong();
                beginBody(c);
            }
            // Body bytes: first what is buffered, then straight from the socket.
            while (c->bodyLeft > 0) {
                QByteArray piece;
                if (!c->buffer.isEmpty()) {
                    // Capped at bodyLeft, because the buffer may already hold the start of the
                    // next request.
                    piece = c->buffer.left(c->bodyLeft);
                    c->buffer.remove(0, piece.size());
                } else {
                    piece = c->socket->read(qMin(kBlock, c->bodyLeft));
                    if (piece.isEmpty())
                        return;
                }
                c->bodyLeft -= piece.size();
                takeBody(c, piece);
            }
            // Back to head reading before the answer; the loop goes on only if more bytes are
            // waiting, since no new readyRead is due for those already here.
            c->bodyLeft = -1;
            finishRequest(c);
            if (c->buffer.isEmpty() && c->socket->bytesAvailable() == 0)
                return;
        }
    }

    static void parseHead(Connection *c, const QByteArray &head)
    {
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. Header names are stored in lower case, as the lookups spell them, and a
        // repeated header keeps its last value.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        c->method = first.value(0);
        const QUrl target(QString::fromLatin1(first.value(1)));
        c->path = target.path();
        c->query = QUrlQuery(target.query());
        c->headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                c->headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        c->body.clear();
    }

    // "/api/v1/files/{id}/{what}" -> {id, what}
    static QStringList fileRoute(const QString &path)
    {
        // "/api/v1/files/u1/chunk" gives five parts and yields {u1, chunk}. "/api/v1/files/init"
        // gives four and yields an empty list, so callers read it with value() or check it before
        // indexing.
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() == 5 && parts[0] == QLatin1String("api") && parts[2] == QLatin1String("files"))
            return {parts[3], parts[4]};
        return {};
    }

    void beginBody(Connection *c)
    {
        const QStringList route = fileRoute(c->path);
        c->upload = nullptr;
        // The test for "chunk" comes first: it fails on an empty route, so route[0] is reached
        // only when there is one.
        if (c->method != "PUT" || route.value(1) != QLatin1String("chunk") || !uploads_.contains(route[0]))
            return;
        const std::shared_ptr<Upload> u = uploads_.value(route[0]);
        // With 3145728 bytes held, a chunk repeated from offset 2097152 opens no sink; its body is
        // still read, so that the next request on the connection starts in the right place.
        if (c->query.queryItemValue(QStringLiteral("offset")).toLongLong() != u->held)
            return; // answered 409 once the body is read
        // Aborting emits disconnected at once, which deletes the old connection's state and closes
        // its file before this one opens the same file.
        if (u->writer && u->writer != c->socket)
            u->writer->abort(); // a stale connection still streaming the same upload
        u->writer = c->socket;
        c->upload = u;
        c->sink = std::make_unique<QFile>(QDir(data_).filePath(QStringLiteral("uploads/") + route[0]));
        // Append continues after the earlier chunks; Unbuffered passes each piece to the system
        // without waiting in QFile's own buffer.
        c->sink->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    void takeBody(Connection *c, const QByteArray &piece)
    {
        // beginBody sets the sink and the upload together, so a sink means there is an upload to
        // count for.
        if (c->sink) {
            c->sink->write(piece);
            c->upload->held += piece.size();
        } else {
            c->body += piece;
        }
    }

    void answer(Connection *c, int status, const QJsonObject &object)
    {
        const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        // The length lets the client find the end of the answer while the connection stays open.
        c->socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    void finishRequest(Connection *c)
    {
        const QStringList route = fileRoute(c->path);
        const QString id = route.value(0);
        const QString what = route.value(1);
        if (c->method == "POST" && c->path.endsWith(QLatin1String("/auth/login")))
            return answer(c, 200, {{"token", "bench"}, {"role", "doctor"}, {"name", "Bench"}});
        // Who is signed in: the client keeps unfinished transfers per user.
        if (c->method == "GET" && c->path.endsWith(QLatin1String("/me")))
            return answer(c, 200, {{"username", "bench"}, {"role", "doctor"}, {"name", "Bench"}, {"roles", QJsonArray{"doctor"}}});
        if (c->method == "POST" && c->path.endsWith(QLatin1String("/files/init"))) {
            const QJsonObject request = QJsonDocument::fromJson(c->body).object();
            const QString newId = QStringLiteral("u%1").arg(++lastId_);
            // Ids start again at u1 in each run, and chunks are appended, so a file left by an
            // earlier run would end up in front of the new data.
            QFile::remove(QDir(data_).filePath(QStringLiteral("uploads/") + newId));
            uploads_.insert(newId, std::make_shared<Upload>(
                Upload{request.value("size").toInteger(), request.value("sha256").toString(), 0, {}}));
            return answer(c, 200, {{"upload_id", newId}, {"received", 0}});
        }
        // Must come before the lookup below: this id names a file in DIR/files, not an upload.
        if (what == QLatin1String("download") && c->method == "GET")
            return startDownload(c, id);
        if (!uploads_.contains(id))
            return answer(c, 404, {{"error", "topilmadi"}});
        Upload &u = *uploads_.value(id);
        if (what == QLatin1String("chunk")) {
            // Read before the reset, which closes the file and would make every chunk look
            // refused. A 409 carries the held count too, so the client learns where to go on.
            const bool stored = bool(c->sink);
            c->sink.reset();
            // A refused chunk must not clear the mark of another connection that is still
            // streaming.
            if (u.writer == c->socket)
                u.writer = nullptr;
            c->upload.reset();
            return answer(c, stored ? 200 : 409, {{"received", u.held}});
        }
        if (what == QLatin1String("status"))
            return answer(c, 200, {{"received", u.held}});
        if (what == QLatin1String("complete")) {
            const auto digest = sha256OfFile(QDir(data_).filePath(QStringLiteral("uploads/") + id));
            // The count must match the size given at init, and the digest of the file must match
            // both the one sent now and the one from init. The upload stays listed either way.
            const bool ok = u.held == u.size && std::holds_alternative<QString>(digest)
                            && std::get<QString>(digest) == QJsonDocument::fromJson(c->body).object().value("sha256").toString()
                            && std::get<QString>(digest) == u.sha256;
            return ok ? answer(c, 200, {{"ok", true}}) : answer(c, 400, {{"error", "SHA-256 mos kelmadi"}});
        }
        answer(c, 404, {{"error", "topilmadi"}});
    }

    void startDownload(Connection *c, const QString &id)
    {
        c->source = std::make_unique<QFile>(QDir(data_).filePath(QStringLiteral("files/") + id));
        if (!c->source->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            c->source.reset();
            return answer(c, 404, {{"error", "topilmadi"}});
        }
        const qint64 size = c->source->size();
        qint64 from = 0;
        // Only the open form is honoured: "bytes=1048576-" on a file of 5242880 bytes sends the
        // last 4194304 with 206 and "bytes 1048576-5242879/5242880". A range with an end gets the
        // whole file with 200.
        const QByteArray range = c->headers.value("range");
        if (range.startsWith("bytes=") && range.endsWith('-'))
            from = qBound<qint64>(0, range.mid(6, range.size() - 7).toLongLong(), size);
        c->source->seek(from);
        c->sendLeft = size - from;
        QByteArray head = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        head += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(c->sendLeft) + "\r\n";
        if (from > 0)
            head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/'
                    + QByteArray::number(size) + "\r\n";
        c->socket->write(head + "\r\n");
        pumpDownload(c);
    }

    // Called once to start a download and then on each bytesWritten, so the queue is refilled as
    // it drains. With no source it does nothing, as after a JSON answer.
    void pumpDownload(Connection *c)
    {
        while (c->source && c->sendLeft > 0 && c->socket->bytesToWrite() < kHighWater) {
            const QByteArray block = c->source->read(qMin(kBlock, c->sendLeft));
            if (block.isEmpty()) {
                // The promised length is already sent, so only a cut connection can show that the
                // body is short.
                c->socket->abort();
                return;
            }
            c->sendLeft -= block.size();
            c->socket->write(block);
        }
        if (c->source && c->sendLeft == 0)
            c->source.reset();
    }

    QString data_;
    QTcpServer listener_;
    // Kept in memory only, so a restarted server knows none of the earlier uploads.
    QHash<QString, std::shared_ptr<Upload>> uploads_;
    int lastId_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Each value is the argument after its flag: in "--port 8080" the flag's index plus one finds
    // 8080.
    const quint16 port = quint16(args.value(args.indexOf(QStringLiteral("--port")) + 1).toUInt());
    const QString data = args.value(args.indexOf(QStringLiteral("--data")) + 1);
    Server server(data);
    if (!server.listen(port)) {
        qCritical("cannot listen on %u", port);
        return 1;
    }
    return app.exec();
}
