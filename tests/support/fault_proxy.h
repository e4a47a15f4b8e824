#pragma once

// FaultProxy: a TCP proxy on 127.0.0.1 in front of a server, which resets connections
// on purpose so that the client's real network stack sees real resets (RST), at
// exactly chosen points of the byte stream.
//
// Two kinds of cuts, both counted per direction:
//  - cutEachConnectionAfter(direction, n): every connection is reset once it has
//    carried n bytes that way, until disarm(); the bytes before the cut get through.
//  - cutAt(direction, positions): a schedule over the whole stream of that direction
//    (all connections together, counted from the call): the connection that carries
//    the byte at each position is reset there.
// And one cut between request and answer:
//  - cutBeforeAnswer(count): the next `count` connections (all of them while count < 0,
//    until disarm()) on which the server begins to answer are reset before any byte of
//    that answer is passed on: the request reached the server whole (the server has
//    answered it), and the client gets a reset instead of the answer.
// Forwarding keeps back-pressure: a side is read only while the other drains.

#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

class FaultProxy : public QObject {
    Q_OBJECT
public:
    enum class Direction { ToServer, ToClient };

    explicit FaultProxy(quint16 targetPort, QObject *parent = nullptr);
    ~FaultProxy() override;

    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:{port}/api/v1

    void cutEachConnectionAfter(Direction direction, qint64 bytes);
    void cutAt(Direction direction, QList<qint64> positions);
    void cutBeforeAnswer(int count = 1);
    void disarm();

    int cutsMade() const { return cuts_; }
    int connectionsAccepted() const { return accepted_; }
    qint64 forwarded(Direction direction) const { return total_[int(direction)]; }

Q_SIGNALS:
    void connectionCut();

private:
    struct Pipe;
    void accept();
    void pump(Pipe *pipe, Direction direction);
    qint64 budget(const Pipe *pipe, Direction direction) const;
    void cut(Pipe *pipe);
    void resetNow(Pipe *pipe);
    void close(Pipe *pipe);

    QTcpServer *listener_;
    quint16 targetPort_;
    QList<Pipe *> pipes_;
    qint64 perConnection_[2] = {-1, -1};
    QList<qint64> schedule_[2];
    qint64 total_[2] = {0, 0};
    qint64 scheduleBase_[2] = {0, 0};
    int cuts_ = 0;
    int answerCuts_ = 0;
    int accepted_ = 0;
};
