/*
 * Forwards bytes both ways between a client and a server on the loopback interface and resets
 * connections at armed points. Each accepted client gets a Pipe that pairs it with a socket to the
 * target. Socket signals drive pump, which asks budget how many bytes may still pass, moves them,
 * and hands the pipe to cut or resetNow when a limit is hit. Byte totals and the schedule are
 * shared by all pipes, so traffic on one connection brings the next scheduled cut closer for the
 * others.
 */
#include "fault_proxy.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

#ifdef Q_OS_WIN
#include <winsock2.h>
using NativeSocket = SOCKET;
#else
#include <sys/socket.h>
using NativeSocket = int;
#endif

namespace {

constexpr qint64 kBlock = 256 * 1024;
constexpr qint64 kHighWater = 4 * 1024 * 1024;
constexpr int kResetDelayMs = 5; // lets the bytes before a cut reach the peer first

// Closing with a zero linger time sends RST instead of FIN.
void resetHard(QTcpSocket *socket)
{
    if (!socket)
        return;
    if (socket->socketDescriptor() != -1) {
        const linger abortive{1, 0};
        ::setsockopt(NativeSocket(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&abortive), sizeof abortive);
    }
    socket->abort();
}

} // namespace

// Points to the two sockets without owning them: client belongs to listener_ and server to the
// proxy. carried is indexed by Direction, and doomed stops forwarding once a cut is decided.
struct FaultProxy::Pipe {
    QTcpSocket *client = nullptr;
    QTcpSocket *server = nullptr;
    qint64 carried[2] = {0, 0};
    bool upstreamReady = false;
    bool doomed = false;

    QTcpSocket *from(Direction d) const { return d == Direction::ToServer ? client : server; }
    QTcpSocket *to(Direction d) const { return d == Direction::ToServer ? server : client; }
};

FaultProxy::FaultProxy(quint16 targetPort, QObject *parent)
    : QObject(parent), listener_(new QTcpServer(this)), targetPort_(targetPort)
{
    listener_->listen(QHostAddress::LocalHost, 0);
    connect(listener_, &QTcpServer::newConnection, this, &FaultProxy::accept);
}

FaultProxy::~FaultProxy()
{
    for (Pipe *pipe : std::as_const(pipes_))
        delete pipe;
}

quint16 FaultProxy::port() const
{
    return listener_->serverPort();
}

QUrl FaultProxy::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port()));
}

void FaultProxy::cutEachConnectionAfter(Direction direction, qint64 bytes)
{
    perConnection_[int(direction)] = bytes;
    for (Pipe *pipe : std::as_const(pipes_))
        pipe->carried[int(direction)] = 0;
}

void FaultProxy::cutAt(Direction direction, QList<qint64> positions)
{
    // budget looks at the first position alone, so the list has to be ascending. With total_ at
    // 1000 now, a position of 300 cuts when total_ reaches 1300.
    std::sort(positions.begin(), positions.end());
    schedule_[int(direction)] = positions;
    scheduleBase_[int(direction)] = total_[int(direction)];
}

void FaultProxy::cutBeforeAnswer(int count)
{
    answerCuts_ = count;
}

void FaultProxy::disarm()
{
    answerCuts_ = 0;
    perConnection_[0] = perConnection_[1] = -1;
    schedule_[0].clear();
    schedule_[1].clear();
}

void FaultProxy::accept()
{
    while (QTcpSocket *client = listener_->nextPendingConnection()) {
        ++accepted_;
        auto *pipe = new Pipe;
        pipe->client = client;
        pipe->server = new QTcpSocket(this);
        pipes_.append(pipe);
        // Without a cap Qt would go on reading from the peer while pump is paused, and the sender
        // would never feel the back-pressure.
        client->setReadBufferSize(kBlock * 4);
        pipe->server->setReadBufferSize(kBlock * 4);

        // A client may send before the upstream is connected. pump leaves those bytes in the
        // buffer, and this call picks them up.
        connect(pipe->server, &QTcpSocket::connected, this, [this, pipe] {
            pipe->upstreamReady = true;
            pump(pipe, Direction::ToServer);
        });
        for (const Direction d : {Direction::ToServer, Direction::ToClient}) {
            connect(pipe->from(d), &QTcpSocket::readyRead, this, [this, pipe, d] { pump(pipe, d); });
            // Back-pressure: the far side drained, so read on.
            connect(pipe->to(d), &QTcpSocket::bytesWritten, this, [this, pipe, d] { pump(pipe, d); });
        }
        for (QTcpSocket *end : {pipe->client, pipe->server}) {
            connect(end, &QTcpSocket::errorOccurred, this, [this, pipe, end](QAbstractSocket::SocketError error) {
                if (!pipes_.contains(pipe) || pipe->doomed)
                    return;
                const bool fromClient = end == pipe->client;
                // Taken before pump, which may close and delete the pipe; the socket itself lives
                // on until the event loop handles deleteLater.
                QTcpSocket *other = fromClient ? pipe->server : pipe->client;
                if (error == QAbstractSocket::RemoteHostClosedError) {
                    // An orderly close: pass on what is left, then close the other side too.
                    pump(pipe, fromClient ? Direction::ToServer : Direction::ToClient);
                    other->disconnectFromHost();
                } else {
                    // A reset (or a refused upstream) is passed on as a reset.
                    resetHard(other);
                    close(pipe);
                }
            });
            connect(end, &QTcpSocket::disconnected, this, [this, pipe] {
                if (pipe->client->state() == QAbstractSocket::UnconnectedState
                    && pipe->server->state() == QAbstractSocket::UnconnectedState)
                    close(pipe);
            });
        }
        pipe->server->connectToHost(QHostAddress::LocalHost, targetPort_);
    }
}

// The nearer limit wins: with a connection limit of 1000 and 400 carried, and a first position of
// 500 with 200 passed since cutAt, min(600, 300) leaves 300. With nothing armed the result is the
// largest qint64.
qint64 FaultProxy::budget(const Pipe *pipe, Direction direction) const
{
    const int d = int(direction);
    qint64 room = std::numeric_limits<qint64>::max();
    if (perConnection_[d] >= 0)
        room = std::min(room, perConnection_[d] - pipe->carried[d]);
    if (!schedule_[d].isEmpty())
        room = std::min(room, schedule_[d].first() - (total_[d] - scheduleBase_[d]));
    return std::max<qint64>(room, 0);
}

void FaultProxy::pump(Pipe *pipe, Direction direction)
{
    if (pipe->doomed || !pipe->upstreamReady || !pipes_.contains(pipe))
        return;
    QTcpSocket *from = pipe->from(direction);
    QTcpSocket *to = pipe->to(direction);
    const int d = int(direction);
    // Checked before anything is read, so no byte of the answer gets through. A negative count is
    // not decremented and goes on cutting until disarm.
    if (direction == Direction::ToClient && answerCuts_ != 0 && from->bytesAvailable() > 0) {
        if (answerCuts_ > 0)
            --answerCuts_;
        resetNow(pipe);
        return;
    }
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kHighWater) {
        const qint64 room = budget(pipe, direction);
        if (room == 0)
            break;
        const QByteArray data = from->read(std::min(kBlock, room));
        to->write(data);
        pipe->carried[d] += data.size();
        total_[d] += data.size();
    }
    if (budget(pipe, direction) == 0) {
        // The position is used up before the cut, so the next connection is measured against the
        // one after it. A cut caused by the connection limit alone leaves the schedule as it is.
        if (!schedule_[d].isEmpty() && schedule_[d].first() <= total_[d] - scheduleBase_[d])
            schedule_[d].removeFirst();
        cut(pipe);
    }
}

void FaultProxy::cut(Pipe *pipe)
{
    pipe->doomed = true;
    ++cuts_;
    pipe->client->flush();
    pipe->server->flush();
    QTimer::singleShot(kResetDelayMs, this, [this, pipe] {
        if (!pipes_.contains(pipe))
            return;
        resetHard(pipe->client);
        resetHard(pipe->server);
        close(pipe);
    });
    Q_EMIT connectionCut();
}

// A reset of both sides at once, nothing more passed on.
void FaultProxy::resetNow(Pipe *pipe)
{
    pipe->doomed = true;
    ++cuts_;
    resetHard(pipe->client);
    resetHard(pipe->server);
    close(pipe);
    Q_EMIT connectionCut();
}

void FaultProxy::close(Pipe *pipe)
{
    // A second close of the same pipe ends here, without touching the deleted object.
    if (!pipes_.removeOne(pipe))
        return;
    for (QTcpSocket *end : {pipe->client, pipe->server}) {
        // Disconnected first so that abort() does not call back into the proxy's handlers.
        // deleteLater is needed because close can run inside a signal of this same socket.
        end->disconnect(this);
        end->abort();
        end->deleteLater();
    }
    delete pipe;
}
