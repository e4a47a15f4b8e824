/*
 * Carries bytes between each accepted client and its own connection to the target port, through
 * one queue per direction. take() reads from a source socket and queues pieces stamped with the
 * time they may go on; release() writes the due pieces to the other socket, within the bandwidth
 * allowance. A 1 ms tick drives both, and socket signals drive them in between. Scheduled faults
 * travel in the same queues as the bytes and so keep their place in the stream. release() may
 * delete the pipe, so later code first looks for the pointer in pipes_.
 */
#include "line_proxy.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <limits>

#include <sys/socket.h>

namespace {

constexpr qint64 kBlock = 64 * 1024;
// What may wait inside the proxy per direction of a connection, and in a socket's
// own write buffer: the bound on memory and the source of back-pressure.
constexpr qint64 kHighWater = 4 * 1024 * 1024;
constexpr qint64 kNsPerMs = 1000 * 1000;

// With linger on and a time of zero, closing the socket sends RST and discards unsent data instead
// of sending FIN. The option has to be set while the descriptor still exists, so before abort().
void resetHard(QTcpSocket *socket)
{
    if (socket->socketDescriptor() != -1) {
        const linger abortive{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    socket->abort();
}

} // namespace

struct LineProxy::Pipe {
    // Bytes on their way, due at a time; a piece without bytes is a fault that acts
    // when everything before it has gone through.
    struct Piece {
        qint64 due = 0;
        QByteArray bytes;
        qint64 sent = 0;
        int fault = -1;
    };

    QTcpSocket *client = nullptr;
    QTcpSocket *server = nullptr;
    std::deque<Piece> queue[2];
    qint64 queued[2] = {0, 0};
    bool sourceEnded[2] = {false, false};
    bool upstreamReady = false;
    bool halfClosed = false;
    qint64 stalledUntil = 0;

    QTcpSocket *from(Direction d) const { return d == Direction::ToServer ? client : server; }
    QTcpSocket *to(Direction d) const { return d == Direction::ToServer ? server : client; }
};

LineProxy::LineProxy(quint16 targetPort, QObject *parent)
    : QObject(parent), listener_(new QTcpServer(this)), clock_(new QTimer(this)), targetPort_(targetPort)
{
    time_.start();
    listener_->listen(QHostAddress::LocalHost, 0);
    connect(listener_, &QTcpServer::newConnection, this, &LineProxy::accept);
    clock_->setTimerType(Qt::PreciseTimer);
    clock_->setInterval(1);
    connect(clock_, &QTimer::timeout, this, &LineProxy::tick);
    clock_->start();
}

LineProxy::~LineProxy()
{
    for (Pipe *pipe : std::as_const(pipes_))
        delete pipe;
}

quint16 LineProxy::port() const
{
    return listener_->serverPort();
}

QUrl LineProxy::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port()));
}

void LineProxy::setLatency(Direction direction, std::chrono::milliseconds latency)
{
    latencyNs_[int(direction)] = qint64(latency.count()) * kNsPerMs;
}

void LineProxy::setBandwidth(Direction direction, qint64 bytesPerSecond)
{
    rate_[int(direction)] = bytesPerSecond;
    // Allowance saved under an old rate is dropped, and refilling counts from now: tick() does not
    // update lastRefill_ while there is no cap, so the first refill would otherwise cover all that
    // time.
    tokens_[int(direction)] = 0;
    lastRefill_[int(direction)] = time_.nsecsElapsed();
}

void LineProxy::schedule(Direction direction, Fault fault, QList<qint64> positions)
{
    const int d = int(direction);
    // Positions count from now; points already set keep theirs.
    for (Point &p : points_[d])
        p.at += base_[d] - total_[d];
    // Moves after the old points are converted with the previous base: with 1000 bytes taken since
    // then, a point at 1500 has become 500, the same distance ahead.
    base_[d] = total_[d];
    for (const qint64 at : positions)
        points_[d].append({at, fault});
    std::sort(points_[d].begin(), points_[d].end(), [](const Point &a, const Point &b) { return a.at < b.at; });
}

void LineProxy::clearSchedule()
{
    // Faults that act() has already moved into a pipe's queue still happen.
    points_[0].clear();
    points_[1].clear();
}

void LineProxy::accept()
{
    while (QTcpSocket *client = listener_->nextPendingConnection()) {
        auto *pipe = new Pipe;
        pipe->client = client;
        pipe->server = new QTcpSocket(this);
        pipes_.append(pipe);
        // Without a limit Qt would keep reading into the socket's own buffer, and a full queue
        // would never slow the sender.
        client->setReadBufferSize(kBlock * 4);
        pipe->server->setReadBufferSize(kBlock * 4);
        connect(pipe->server, &QTcpSocket::connected, this, [this, pipe] {
            pipe->upstreamReady = true;
            take(pipe, Direction::ToServer);
        });
        for (const Direction d : {Direction::ToServer, Direction::ToClient}) {
            connect(pipe->from(d), &QTcpSocket::readyRead, this, [this, pipe, d] { take(pipe, d); });
            connect(pipe->to(d), &QTcpSocket::bytesWritten, this,
                    [this, pipe, d] { release(pipe, d, time_.nsecsElapsed()); });
        }
        for (QTcpSocket *end : {pipe->client, pipe->server}) {
            connect(end, &QTcpSocket::errorOccurred, this, [this, pipe, end](QAbstractSocket::SocketError error) {
                if (!pipes_.contains(pipe))
                    return;
                const Direction from = end == pipe->client ? Direction::ToServer : Direction::ToClient;
                if (error == QAbstractSocket::RemoteHostClosedError) {
                    // An orderly close goes on once what it sent before has passed.
                    take(pipe, from);
                    pipe->sourceEnded[int(from)] = true;
                    release(pipe, from, time_.nsecsElapsed());
                    return;
                }
                resetPipe(pipe);
            });
        }
        pipe->server->connectToHost(QHostAddress::LocalHost, targetPort_);
    }
}

qint64 LineProxy::room(Direction direction) const
{
    const int d = int(direction);
    if (points_[d].isEmpty())
        return std::numeric_limits<qint64>::max();
    return std::max<qint64>(0, points_[d].first().at - (total_[d] - base_[d]));
}

void LineProxy::take(Pipe *pipe, Direction direction)
{
    if (!pipes_.contains(pipe))
        return;
    const int d = int(direction);
    QTcpSocket *from = pipe->from(direction);
    if (direction == Direction::ToClient && pipe->halfClosed) {
        from->readAll(); // nobody is there to take it
        return;
    }
    const qint64 now = time_.nsecsElapsed();
    // No more is taken than the line holds (its rate times its latency, and a little):
    // a fault's point then stays close to where the bytes really are.
    const qint64 holds = rate_[d] > 0 ? std::min(kHighWater, kBlock + rate_[d] * (latencyNs_[d] / kNsPerMs + 20) / 1000)
                                      : kHighWater;
    // At 1,000,000 bytes per second and 50 ms latency, holds is 65,536 + 70,000 = 135,536 bytes.
    // The check comes before a read, so the queue may pass it by up to one block.
    while (from->bytesAvailable() > 0 && pipe->queued[d] < holds) {
        if (room(direction) == 0) {
            act(pipe, direction);
            if (!pipes_.contains(pipe))
                return;
            continue;
        }
        // Never reads across the next point, so a fault falls between two pieces and no piece has
        // to be split for it.
        const QByteArray bytes = from->read(std::min({kBlock, room(direction), from->bytesAvailable()}));
        pipe->queue[d].push_back({now + latencyNs_[d], bytes, 0, -1});
        pipe->queued[d] += bytes.size();
        total_[d] += bytes.size();
    }
    if (room(direction) == 0)
        act(pipe, direction);
}

// Needs a point in the schedule, which room() returning 0 guarantees. Sharing the due time of the
// last piece keeps the fault right behind it.
void LineProxy::act(Pipe *pipe, Direction direction)
{
    const int d = int(direction);
    const Point point = points_[d].takeFirst();
    // The fault acts once the bytes before it have gone through the line.
    const qint64 due = pipe->queue[d].empty() ? time_.nsecsElapsed() + latencyNs_[d] : pipe->queue[d].back().due;
    pipe->queue[d].push_back({due, {}, 0, int(point.fault)});
}

void LineProxy::tick()
{
    const qint64 now = time_.nsecsElapsed();
    for (int d = 0; d < 2; ++d) {
        if (rate_[d] <= 0)
            continue;
        // Below 1,638,400 bytes per second the 16 KiB floor is the larger one: at 1,000,000 a tick
        // of 1 ms adds 1,000 bytes of allowance, and an idle line saves up 16,384 at most.
        const double burst = std::max(16.0 * 1024, double(rate_[d]) / 100); // at most 10 ms worth
        tokens_[d] = std::min(burst, tokens_[d] + double(rate_[d]) * double(now - lastRefill_[d]) / 1e9);
        lastRefill_[d] = now;
    }
    // A copy, because release() may close a pipe and take it out of pipes_ during the loop.
    const QList<Pipe *> pipes = pipes_;
    for (Pipe *pipe : pipes) {
        for (const Direction d : {Direction::ToServer, Direction::ToClient}) {
            if (!pipes_.contains(pipe))
                break;
            release(pipe, d, now);
            if (pipes_.contains(pipe))
                take(pipe, d);
        }
    }
}

void LineProxy::release(Pipe *pipe, Direction direction, qint64 now)
{
    if (!pipes_.contains(pipe) || !pipe->upstreamReady || pipe->stalledUntil > now)
        return;
    const int d = int(direction);
    QTcpSocket *to = pipe->to(direction);
    auto &queue = pipe->queue[d];
    // Only the front is looked at, so bytes queued after the latency was shortened cannot overtake
    // earlier ones.
    while (!queue.empty() && queue.front().due <= now) {
        Pipe::Piece &piece = queue.front();
        if (piece.fault >= 0) {
            const auto fault = Fault(piece.fault);
            // Leaves the queue before it acts, or resetPipe() would put it back among the points
            // and it would happen twice.
            queue.pop_front();
            ++made_[int(fault)];
            Q_EMIT faultMade(fault);
            if (fault == Fault::Reset) {
                resetPipe(pipe);
                return;
            }
            if (fault == Fault::Stall) {
                pipe->stalledUntil = now + qint64(stallLength_.count()) * kNsPerMs;
                return;
            }
            // Half-close: the client gets an end of stream; the server's side stays open.
            pipe->halfClosed = true;
            // shutdown() works on the descriptor and knows nothing of bytes still in Qt's buffer,
            // so these are flushed first.
            pipe->client->flush();
            ::shutdown(int(pipe->client->socketDescriptor()), SHUT_WR);
            requeueFaults(pipe, Direction::ToClient);
            pipe->queue[int(Direction::ToClient)].clear();
            pipe->queued[int(Direction::ToClient)] = 0;
            return;
        }
        if (direction == Direction::ToClient && pipe->halfClosed)
            return;
        if (to->bytesToWrite() >= kHighWater)
            break;
        qint64 n = piece.bytes.size() - piece.sent;
        // With 16,384 of allowance, a 65,536 byte piece goes out in part and stays in front with
        // 49,152 left; a later call goes on from sent.
        if (rate_[d] > 0)
            n = std::min<qint64>(n, qint64(tokens_[d]));
        if (n <= 0)
            break;
        to->write(piece.bytes.constData() + piece.sent, n);
        piece.sent += n;
        pipe->queued[d] -= n;
        if (rate_[d] > 0)
            tokens_[d] -= double(n);
        if (piece.sent == piece.bytes.size())
            queue.pop_front();
    }
    if (queue.empty() && pipe->sourceEnded[d]) {
        to->disconnectFromHost();
        if (pipe->sourceEnded[0] && pipe->sourceEnded[1])
            close(pipe);
    }
}

void LineProxy::resetPipe(Pipe *pipe)
{
    resetHard(pipe->client);
    resetHard(pipe->server);
    close(pipe);
}

void LineProxy::requeueFaults(Pipe *pipe, Direction direction)
{
    // Faults whose bytes never went through act on the next bytes instead, so that
    // each scheduled fault happens once.
    const int d = int(direction);
    // Walking backwards while prepending keeps the order: a stall then a reset in the queue come
    // out as stall, reset. Their position is the current one, so room() gives 0 and the next
    // take() by a pipe still open that way queues them.
    for (auto it = pipe->queue[d].rbegin(); it != pipe->queue[d].rend(); ++it) {
        if (it->fault >= 0)
            points_[d].prepend({total_[d] - base_[d], Fault(it->fault)});
    }
}

void LineProxy::close(Pipe *pipe)
{
    if (!pipes_.removeOne(pipe))
        return;
    requeueFaults(pipe, Direction::ToServer);
    requeueFaults(pipe, Direction::ToClient);
    for (QTcpSocket *end : {pipe->client, pipe->server}) {
        // Cuts the signals first, as abort() could otherwise call back into a pipe being closed.
        // Deletion of the socket is deferred because this call may come from one of its own
        // signals.
        end->disconnect(this);
        end->abort();
        end->deleteLater();
    }
    delete pipe;
}
