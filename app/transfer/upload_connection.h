#pragma once

// UploadConnection: one kept-alive HTTP/1.1 connection that carries the chunk PUTs of
// one upload, one request at a time.
//
// Why not QNetworkAccessManager: it hands a request body to its network thread
// 16 KiB at a time, each piece a round trip through the GUI thread's event loop,
// which held a loopback upload near 150 MB/s against curl's 1.5 GB/s
// (bench/transfer.sh). Here the body goes to the socket in large slices, paced by
// what the socket has drained, so at most a few MiB are buffered beside the chunk.
//
// Just enough HTTP/1.1 for that: a request with Content-Length; answers framed by
// Content-Length, chunked transfer coding or the end of the connection; interim 1xx
// answers skipped; keep-alive unless the server says "Connection: close" (an idle
// connection that the server closes is dropped, and the next request opens a new one).
// A failure is never retried here: the upload resynchronises with the server. TLS goes
// through QSslSocket with the default configuration: certificates are checked as for
// every other request. Proxies: the application's, as for every Qt socket.

#include "core/task.h"
#include "net/transport.h"
#include "core/failure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>

#include <optional>

class QTcpSocket;

class UploadConnection : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit UploadConnection(QObject *parent = nullptr);
    ~UploadConnection() override;

    // The answer, whatever its HTTP status. A transport failure fails the task; so
    // does `timeout` elapsing before the whole answer is in, with `onTimeout`.
    Task<ProbeAnswer> send(const QByteArray &verb, const QUrl &url, const Headers &headers, const QByteArray &body,
                           std::chrono::milliseconds timeout, const Failure &onTimeout);

private:
    enum class Framing { Length, Chunked, UntilClose };

    struct Exchange {
        TaskSource<ProbeAnswer> source;
        QByteArray request; // the head
        QByteArray body;
        qint64 bodySent = 0;
        bool headSent = false;
        Failure onTimeout;
    };

    void open(const QUrl &url);
    void onReady();
    void pump();
    void onReadable();
    bool parseHead();
    bool parseBody();
    void onSocketError();
    void complete();
    void failExchange(Failure failure); // by value: it may come from the exchange it ends
    void dropSocket();

    QTcpSocket *socket_ = nullptr;
    bool ready_ = false;     // connected (and encrypted for https)
    bool reusable_ = false;  // may carry the next request
    QString origin_;         // scheme://host:port of the open socket
    std::optional<Exchange> exchange_;
    QTimer deadline_;

    // The answer being read.
    QByteArray in_;
    bool inBody_ = false;
    int status_ = 0;
    Framing framing_ = Framing::Length;
    qint64 remaining_ = 0;   // Length: body bytes still due; Chunked: bytes of the current chunk
    bool chunkTrailer_ = false; // Chunked: the last chunk came, trailers follow
    bool keepAlive_ = true;
    QByteArray body_;
};
