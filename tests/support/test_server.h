#pragma once

// A scriptable HTTP/1.1 server for tests, on 127.0.0.1 with a free port.
//
// Routes answer fixed replies, sequences of replies or computed replies; a reply can
// come late, never come, or be cut off after some bytes (the connection is reset).
// Every request is recorded as it arrived: method, path, query, headers, body bytes.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

struct RecordedRequest {
    QByteArray method;
    QString path;     // without the "/api/v1" prefix and without the query
    QString fullPath; // as sent, without the query
    QByteArray target; // the request line's target exactly as it came, percent-encodings and all
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QJsonObject json() const;
};

// Holds the replies given to it until the test releases them: ordering tests say when
// each answer comes instead of waiting on the clock.
class ReplyGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    void release()
    {
        open_ = true;
        emit released();
    }

Q_SIGNALS:
    void released();

private:
    bool open_ = false;
};

struct Reply {
    enum class Mode { Answer, Hang, Drop };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    Mode mode = Mode::Answer;
    qint64 cutAfter = -1; // send only this many bytes of the response, then reset
    std::shared_ptr<ReplyGate> gate; // sent once the gate is released

    static Reply json(int status, const QJsonObject &object);
    static Reply json(const QJsonObject &object) { return json(200, object); }
    static Reply raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static Reply hang();
    static Reply drop();

    Reply &withHeader(const QByteArray &name, const QByteArray &value);
    Reply &after(std::chrono::milliseconds wait);
    Reply &cutAfterBytes(qint64 bytes);
    Reply &heldBy(std::shared_ptr<ReplyGate> gate);
};

class TestServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const RecordedRequest &)>;

    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:{port}/api/v1
    QUrl siteUrl() const; // http://127.0.0.1:{port}

    // Path matches the request path with or without the "/api/v1" prefix.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, const Reply &reply);
    // Each request takes the next reply; the last one repeats.
    void onSequence(const QByteArray &method, const QString &path, QList<Reply> replies);
    // Answers every request that no route takes (instead of the 404); empty: the 404 again.
    void onOther(Handler handler) { other_ = std::move(handler); }

    QList<RecordedRequest> requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const { return int(requestsTo(method, path).size()); }
    void clearRequests() { requests_.clear(); }

    // Resets every open connection at once.
    void dropAllConnections();

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

private:
    struct Connection;
    void accept();
    void process(Connection *connection);
    void respond(Connection *connection, const RecordedRequest &request);
    Reply replyFor(const RecordedRequest &request);

    QTcpServer *listener_;
    QHash<QString, Handler> routes_;
    Handler other_;
    QList<RecordedRequest> requests_;
    QList<Connection *> connections_;
};
