#pragma once

// LineProxy: a TCP proxy on 127.0.0.1 in front of a server that behaves like a poor
// clinic line, in user space (no traffic shaper needed):
//  - latency: every byte is held this long before it goes on, per direction;
//  - a bandwidth cap per direction (bytes per second, shared by all connections);
//  - stalls: at chosen points of a direction's stream, the connection that carries it
//    goes silent both ways for a while, then goes on;
//  - resets: at chosen points, the connection is reset (RST) both ways;
//  - half-closes: at chosen points, the connection is closed towards the client only
//    (FIN) while the server's side is left open, as a broken middlebox does.
// Points are byte positions of a direction's whole stream (all connections together),
// counted from when the schedule is set. Each point acts once.
//
// Forwarding keeps back-pressure: a side is read only while what waits for the other
// side is under a bound, so memory stays bounded whatever the line's speed.
// For loopback benchmarks and tests only: it binds 127.0.0.1 and nothing else.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>

class QTcpServer;
class QTcpSocket;
class QTimer;

class LineProxy : public QObject {
    Q_OBJECT
public:
    enum class Direction { ToServer, ToClient };
    enum class Fault { Stall, Reset, HalfClose };

    explicit LineProxy(quint16 targetPort, QObject *parent = nullptr);
    ~LineProxy() override;

    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:{port}/api/v1

    void setLatency(Direction direction, std::chrono::milliseconds latency);
    // 0: no cap.
    void setBandwidth(Direction direction, qint64 bytesPerSecond);
    // How long a stall holds the connection silent.
    void setStallLength(std::chrono::milliseconds length) { stallLength_ = length; }
    void schedule(Direction direction, Fault fault, QList<qint64> positions);
    // Drops every point not yet reached; latency and cap stay.
    void clearSchedule();

    int faultsMade(Fault fault) const { return made_[int(fault)]; }
    qint64 forwarded(Direction direction) const { return total_[int(direction)]; }

Q_SIGNALS:
    void faultMade(LineProxy::Fault fault);

private:
    struct Pipe;
    struct Point {
        qint64 at;
        Fault fault;
    };

    void accept();
    void take(Pipe *pipe, Direction direction);
    void tick();
    void release(Pipe *pipe, Direction direction, qint64 now);
    // Bytes that may pass before the next point of `direction`'s schedule.
    qint64 room(Direction direction) const;
    void act(Pipe *pipe, Direction direction);
    void resetPipe(Pipe *pipe);
    void requeueFaults(Pipe *pipe, Direction direction);
    void close(Pipe *pipe);

    QTcpServer *listener_;
    QTimer *clock_;
    QElapsedTimer time_;
    quint16 targetPort_;
    QList<Pipe *> pipes_;
    qint64 latencyNs_[2] = {0, 0};
    qint64 rate_[2] = {0, 0};
    double tokens_[2] = {0, 0};
    qint64 lastRefill_[2] = {0, 0};
    std::chrono::milliseconds stallLength_{1000};
    QList<Point> points_[2];
    qint64 base_[2] = {0, 0};
    qint64 total_[2] = {0, 0}; // bytes taken from the source side, per direction
    int made_[3] = {0, 0, 0};
};
