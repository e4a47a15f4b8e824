/*
 * Speaks HTTP/1.1 by hand over a socket: it writes one request, reads the answer piece by piece
 * and settles the task that send returned. send records the exchange, then reuses the open socket
 * or opens another; onReady writes the head and pump feeds the body as the socket drains. Arriving
 * bytes gather in in_, where parseHead picks the framing and parseBody consumes them. An exchange
 * ends through complete or failExchange, which clear exchange_ before they settle the task, so a
 * waiter may send again.
 */
#include "transfer/upload_connection.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Slices written to the socket, and how much may wait in its buffer beside the chunk.
constexpr qint64 kSlice = 1024 * 1024;
// pump adds a slice while less than this is waiting, so body data in the buffer stays under 3 MiB:
// just below 2 MiB plus one slice.
constexpr qint64 kHighWater = 2 * 1024 * 1024;
// A head larger than this is not an answer of our server.
constexpr qsizetype kMaxHead = 64 * 1024;

// `name` must be given in lower case. The first matching line wins, and an absent header and an
// empty one both come back empty.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

Failure protocolFailure()
{
    return Failure::network(QStringLiteral("Server javobi HTTP qoidalariga mos emas"));
}

} // namespace

UploadConnection::UploadConnection(QObject *parent) : QObject(parent)
{
    // One timer covers connecting, sending and reading, since send starts it once and nothing
    // extends it.
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (exchange_)
            failExchange(exchange_->onTimeout);
    });
}

UploadConnection::~UploadConnection()
{
    // The task is settled even here, so its waiter is not left hanging.
    if (exchange_)
        failExchange(Failure::network(QStringLiteral("Ulanish yopildi")));
    // Still needed for an idle connection, which has no exchange to fail.
    dropSocket();
}

Task<ProbeAnswer> UploadConnection::send(const QByteArray &verb, const QUrl &url, const Headers &headers,
                                         const QByteArray &body, std::chrono::milliseconds timeout,
                                         const Failure &onTimeout)
{
    Q_ASSERT_X(!exchange_, "UploadConnection::send", "one request at a time");
    // User name and password are cut off, so they reach neither the Host line nor the origin
    // comparison.
    const QString authority = url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + authority.toLatin1() + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";

    exchange_.emplace(Exchange{{}, head, body, 0, false, onTimeout});
    // Taken before any socket work: a write that fails inside onReady clears exchange_.
    const Task<ProbeAnswer> task = exchange_->source.task();
    deadline_.start(timeout);

    const QString origin = url.scheme() + QStringLiteral("://") + authority;
    // A kept socket serves the same scheme, host and port only, and only after complete has marked
    // it reusable.
    if (socket_ && (!reusable_ || origin != origin_ || socket_->state() != QAbstractSocket::ConnectedState))
        dropSocket();
    if (socket_)
        onReady();
    else
        open(url);
    return task;
}

void UploadConnection::open(const QUrl &url)
{
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Built the same way as in send, because the two strings are compared there.
    origin_ = url.scheme() + QStringLiteral("://") + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
    ready_ = false;
    reusable_ = false;
    QSslSocket *ssl = tls ? new QSslSocket(this) : nullptr;
    socket_ = ssl ? ssl : new QTcpSocket(this);
    // Without Nagle's delay the end of a chunk leaves at once; the option takes effect
    // only on a connected socket, so it is set first thing then.
    connect(socket_, &QTcpSocket::connected, this,
            [socket = socket_] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    if (ssl)
        connect(ssl, &QSslSocket::encrypted, this, &UploadConnection::onReady);
    else
        connect(socket_, &QTcpSocket::connected, this, &UploadConnection::onReady);
    connect(socket_, &QTcpSocket::readyRead, this, &UploadConnection::onReadable);
    connect(socket_, &QTcpSocket::bytesWritten, this, &UploadConnection::pump);
    connect(socket_, &QTcpSocket::errorOccurred, this, &UploadConnection::onSocketError);
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (ssl)
        ssl->connectToHostEncrypted(url.host(), port);
    else
        socket_->connectToHost(url.host(), port);
}

// Called by the socket's signal on a new connection and directly by send on a reused one; headSent
// keeps the head from going out twice.
void UploadConnection::onReady()
{
    ready_ = true;
    if (!exchange_ || exchange_->headSent)
        return;
    reusable_ = false; // busy until the answer is in
    socket_->write(exchange_->request);
    exchange_->headSent = true;
    pump();
}

// Runs again on each bytesWritten and goes on from bodySent. A body of 2.5 MiB goes as 1 MiB and 1
// MiB, then waits for the socket to drain before the last 0.5 MiB.
void UploadConnection::pump()
{
    if (!exchange_ || !ready_ || !exchange_->headSent)
        return;
    Exchange &e = *exchange_;
    while (e.bodySent < e.body.size() && socket_->bytesToWrite() < kHighWater) {
        const qint64 n = qMin(kSlice, e.body.size() - e.bodySent);
        if (socket_->write(e.body.constData() + e.bodySent, n) != n) {
            // This destroys the exchange `e` refers to and clears socket_, so the loop must not
            // run on.
            failExchange(Failure::network(socket_->errorString()));
            return;
        }
        e.bodySent += n;
    }
}

void UploadConnection::onReadable()
{
    const QByteArray bytes = socket_->readAll();
    if (!exchange_) {
        dropSocket(); // nothing was asked: the connection is out of step
        return;
    }
    in_ += bytes;
    if (!inBody_ && !parseHead())
        return;
    if (exchange_ && parseBody())
        complete();
}

bool UploadConnection::parseHead()
{
    // Loops because an interim head and the real one may arrive in the same read.
    for (;;) {
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (in_.size() > kMaxHead)
                failExchange(protocolFailure());
            return false;
        }
        // Splitting at '\n' leaves a '\r' on the lines; the trimming below and in headerValue
        // takes it off.
        const QList<QByteArray> lines = in_.left(end).split('\n');
        in_.remove(0, end + 4);
        // value() yields an empty string for a missing part, so a malformed status line ends in
        // the check below and not in an index out of range.
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        const QByteArray version = statusLine.value(0);
        bool numeric = false;
        status_ = statusLine.value(1).toInt(&numeric);
        if (!version.startsWith("HTTP/1.") || !numeric) {
            failExchange(protocolFailure());
            return false;
        }
        if (status_ >= 100 && status_ < 200)
            continue; // an interim answer; the real one follows

        const QByteArray connection = headerValue(lines, "connection").toLower();
        keepAlive_ = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
        const QByteArray length = headerValue(lines, "content-length");
        // Chunked coding is tested first because it overrides Content-Length when both are given.
        if (headerValue(lines, "transfer-encoding").toLower().contains("chunked")) {
            framing_ = Framing::Chunked;
            remaining_ = 0;
        } else if (!length.isEmpty()) {
            framing_ = Framing::Length;
            remaining_ = length.toLongLong(&numeric);
            if (!numeric || remaining_ < 0) {
                failExchange(protocolFailure());
                return false;
            }
        } else if (status_ == 204 || status_ == 304) {
            // These statuses carry no body; without this case the exchange would wait for the
            // connection to close.
            framing_ = Framing::Length;
            remaining_ = 0;
        } else {
            framing_ = Framing::UntilClose;
            keepAlive_ = false;
        }
        inBody_ = true;
        return true;
    }
}

// True means the answer is complete. False means either that more bytes are needed or that the
// exchange has just failed, so the caller does nothing in both cases.
bool UploadConnection::parseBody()
{
    switch (framing_) {
    case Framing::Length: {
        // Bytes beyond the announced length stay in in_, and complete then refuses to reuse the
        // connection.
        const qint64 take = qMin<qint64>(remaining_, in_.size());
        body_ += in_.left(take);
        in_.remove(0, take);
        remaining_ -= take;
        return remaining_ == 0;
    }
    case Framing::UntilClose:
        body_ += in_;
        in_.clear();
        return false;
    case Framing::Chunked:
        // remaining_ doubles as the state: above 0 chunk data is due, -1 the line end after it, 0
        // a size line or trailer. For "5\r\nhello\r\n0\r\n\r\n" it goes 0, 5, -1, 0; the size 0
        // then sets chunkTrailer_ and the blank line ends the answer.
        for (;;) {
            if (remaining_ > 0) {
                const qint64 take = qMin<qint64>(remaining_, in_.size());
                body_ += in_.left(take);
                in_.remove(0, take);
                remaining_ -= take;
                if (remaining_ > 0)
                    return false;
                remaining_ = -1; // the line end after the chunk's data is due
            }
            const qsizetype lineEnd = in_.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            const QByteArray line = in_.left(lineEnd).trimmed();
            in_.remove(0, lineEnd + 2);
            if (remaining_ < 0) { // the end of a chunk's data
                remaining_ = 0;
                if (!line.isEmpty()) {
                    failExchange(protocolFailure());
                    return false;
                }
                continue;
            }
            if (chunkTrailer_) {
                if (line.isEmpty())
                    return true; // the blank line after the trailers ends the answer
                continue;
            }
            bool numeric = false;
            // Sizes are hexadecimal and may carry an extension after ';': "1a;x=y" means 26 bytes.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&numeric, 16);
            if (!numeric || size < 0) {
                failExchange(protocolFailure());
                return false;
            }
            if (size == 0)
                chunkTrailer_ = true;
            else
                remaining_ = size;
        }
    }
    return false;
}

void UploadConnection::onSocketError()
{
    if (!exchange_) {
        dropSocket(); // the server closed the idle connection; the next request opens a new one
        return;
    }
    // With this framing the close is the regular end of the answer; with the others it cuts the
    // exchange short and fails it.
    if (inBody_ && framing_ == Framing::UntilClose && socket_->error() == QAbstractSocket::RemoteHostClosedError) {
        in_ += socket_->readAll();
        parseBody();
        // Called directly, since parseBody cannot tell the end of such a body and returns false.
        complete();
        return;
    }
    failExchange(Failure::network(socket_->errorString()));
}

void UploadConnection::complete()
{
    const ProbeAnswer answer{status_, body_};
    // A server may answer before it has taken the whole request. Reusing the line then would make
    // it read the next head as the rest of this body.
    const bool reuse = keepAlive_ && framing_ != Framing::UntilClose && in_.isEmpty()
                       && exchange_->bodySent == exchange_->body.size();
    const TaskSource<ProbeAnswer> source = exchange_->source;
    exchange_.reset();
    deadline_.stop();
    inBody_ = false;
    chunkTrailer_ = false;
    body_.clear();
    if (reuse)
        reusable_ = true;
    else
        dropSocket();
    // Last, when the state is already clean: the waiter may call send, which asserts that no
    // exchange is open.
    source.resolve(answer);
}

// Needs an open exchange. The socket always goes too, because a half-sent request or half-read
// answer leaves it unusable for another.
void UploadConnection::failExchange(Failure failure)
{
    const TaskSource<ProbeAnswer> source = exchange_->source;
    exchange_.reset();
    deadline_.stop();
    dropSocket();
    source.reject(failure);
}

void UploadConnection::dropSocket()
{
    if (socket_) {
        // Disconnected first, so that abort cannot call back into onSocketError.
        socket_->disconnect(this);
        socket_->abort();
        // Deferred because this can run inside one of the socket's own signals.
        socket_->deleteLater();
        socket_ = nullptr;
    }
    ready_ = false;
    reusable_ = false;
    in_.clear();
    inBody_ = false;
    chunkTrailer_ = false;
    body_.clear();
}
