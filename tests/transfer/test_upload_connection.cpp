/*
 * Checks how UploadConnection reads and writes HTTP/1.1 by putting exact server bytes in front of
 * it. RawServer listens on a loopback port, cuts the incoming stream into requests, records them
 * and replays scripted answers, whole, in pieces, or by dropping the connection. The tests send
 * through put() and then compare the outcome with what the server counted: connections show
 * whether a socket was reused, bodies show whether a request was sent again. A script has to be
 * set before the request it is meant for.
 */
#include "test_env.h"
#include "transfer/upload_connection.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace std::chrono_literals;
using testenv::await;

namespace {

// A server that answers each request with scripted raw bytes, so that every way an
// HTTP/1.1 answer may be framed can be put in front of the connection.
class RawServer : public QObject {
public:
    // The tests fill this by position, so the order of the fields matters. silent is looked at
    // first, then reset, then pieceSize; bytes are not sent for the first two.
    struct Answer {
        QByteArray bytes;
        bool closeAfter = false; // the server closes the connection after answering
        bool reset = false;      // the server resets the connection instead of answering
        bool silent = false;     // the server never answers
        int pieceSize = 0;       // > 0: the answer goes out in pieces of this size
    };

    // Takes ownership of the listener. Port 0 lets the system pick a free port, which url() then
    // reads back.
    explicit RawServer(QTcpServer *listener) : listener_(listener)
    {
        listener_->setParent(this);
        listener_->listen(QHostAddress::LocalHost, 0);
        // A TLS connection joins the pending queue only once its handshake is done, so accept()
        // must wait for this signal; newConnection could come while there is nothing to fetch yet.
        if (auto *tls = qobject_cast<QSslServer *>(listener_))
            connect(tls, &QSslServer::pendingConnectionAvailable, this, &RawServer::accept);
        else
            connect(listener_, &QTcpServer::newConnection, this, &RawServer::accept);
    }

    QUrl url(const QString &scheme = QStringLiteral("http")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/api/v1/files/u1/chunk?offset=3").arg(scheme).arg(listener_->serverPort()));
    }

    QList<Answer> script;      // taken in order; the last one repeats
    QList<QByteArray> heads;   // each request's head as it arrived
    QList<QByteArray> bodies;
    int connections = 0;

private:
    void accept()
    {
        // Loops until the queue is empty, because several connections may be waiting when the
        // signal is handled.
        while (QTcpSocket *socket = listener_->nextPendingConnection()) {
            ++connections;
            // One buffer per connection, owned by the lambda: a request may be spread over several
            // readyRead signals, and the rest must survive between them.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                serve(socket, *buffer);
            });
        }
    }

    // Takes as many complete requests from the buffer as it holds. An incomplete one is left
    // untouched until more data arrives, so a request is recorded once and in full.
    void serve(QTcpSocket *socket, QByteArray &buffer)
    {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            const qsizetype at = head.toLower().indexOf("content-length:");
            // 15 is the length of "content-length:". For "Content-Length: 3" the rest up to the
            // carriage return is " 3", which trims to 3; a head without the field counts as having
            // no body.
            const qint64 length = at < 0 ? 0 : head.mid(at + 15).split('\r').value(0).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            heads << head;
            bodies << buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // The last entry is never removed, so an unexpected extra request gets the same answer
            // again and shows up in the counts.
            const Answer answer = script.size() > 1 ? script.takeFirst() : script.value(0);
            if (answer.silent)
                return;
            if (answer.reset) {
                socket->abort();
                return;
            }
            if (answer.pieceSize > 0) {
                for (qsizetype i = 0; i < answer.bytes.size(); i += answer.pieceSize) {
                    // Pieces leave 2 ms apart, each flushed, so the client meets them as separate
                    // reads: with pieceSize 3 the piece at byte 6 goes out after 4 ms. The socket
                    // is the timer's context, so pieces still due are dropped once it is
                    // destroyed.
                    QTimer::singleShot(int(i / answer.pieceSize) * 2, socket, [socket, piece = answer.bytes.mid(i, answer.pieceSize)] {
                        socket->write(piece);
                        socket->flush();
                    });
                }
                if (answer.closeAfter)
                    QTimer::singleShot(int(answer.bytes.size() / answer.pieceSize) * 2 + 10, socket,
                                       [socket] { socket->disconnectFromHost(); });
                return;
            }
            socket->write(answer.bytes);
            if (answer.closeAfter)
                socket->disconnectFromHost();
        }
    }

    QTcpServer *listener_;
};

const QByteArray kJson = R"({"received":10})";

// Extra headers must each end with their own line break, since they are inserted directly before
// Content-Length.
QByteArray withLength(const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHeaders
           + "Content-Length: " + QByteArray::number(kJson.size()) + "\r\n\r\n" + kJson;
}

// The same self-signed certificate serves as the server's identity and, in one test row, as the
// authority the client accepts.
QSslConfiguration serverTls()
{
    QFile certFile(QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.crt"));
    QFile keyFile(QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.key"));
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    return config;
}

} // namespace

class TestUploadConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void answerFramings_data();
    void answerFramings();
    void sendsTheRequestAsGiven();
    void keepsOneConnectionAlive_data();
    void keepsOneConnectionAlive();
    void idleConnectionClosedByServerIsReplaced();
    void failuresAreNotRetried_data();
    void failuresAreNotRetried();
    void wholeAnswerHasADeadline();
    void certificatesAreChecked_data();
    void certificatesAreChecked();

private:
    // The connection is passed in so that a test can send several requests over the same one. The
    // Failure given here is what the caller gets back when the timeout passes.
    Task<ProbeAnswer> put(UploadConnection &connection, const QUrl &url, const QByteArray &body = "abc",
                          std::chrono::milliseconds timeout = 5s)
    {
        return connection.send("PUT", url, {{"Authorization", "Bearer tok"}, {"Content-Type", "application/octet-stream"}},
                               body, timeout, Failure::timeout(QStringLiteral("vaqt tugadi")));
    }
};

void TestUploadConnection::answerFramings_data()
{
    QTest::addColumn<RawServer::Answer>("answer");
    QTest::newRow("content length") << RawServer::Answer{withLength()};
    // Pieces of 3 bytes split header lines, the blank line and the body, so the parser has to
    // resume at any of these points.
    QTest::newRow("content length in pieces") << RawServer::Answer{withLength(), false, false, false, 3};
    // Sizes are hexadecimal: 5 covers {"rec and A, which is 10, covers the remaining eived":10}.
    // The extension after the semicolon and the trailer line must be skipped without reaching the
    // body.
    QTest::newRow("chunked with extension and trailer")
        << RawServer::Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "5\r\n{\"rec\r\nA;name=value\r\neived\":10}\r\n0\r\nX-Check: 1\r\n\r\n"};
    QTest::newRow("chunked in pieces")
        << RawServer::Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"rec\r\nA\r\neived\":10}\r\n0\r\n\r\n",
                             false, false, false, 2};
    // With neither a length nor chunks, the close is the only end of the body, so closeAfter has
    // to be true here.
    QTest::newRow("until the connection ends") << RawServer::Answer{"HTTP/1.1 200 OK\r\n\r\n" + kJson, true};
    // The 100 answer arrives in the same write as the final one and must be passed over; the
    // caller should see the 200.
    QTest::newRow("after an interim answer")
        << RawServer::Answer{"HTTP/1.1 100 Continue\r\n\r\n" + withLength()};
}

// However the answer is framed, the caller must get the same status and the same 15 bytes of JSON.
void TestUploadConnection::answerFramings()
{
    QFETCH(RawServer::Answer, answer);
    RawServer server(new QTcpServer);
    server.script = {answer};
    UploadConnection connection;
    const auto outcome = await(put(connection, server.url()));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
    QCOMPARE(outcome.value->status, 200);
    QCOMPARE(outcome.value->body, kJson);
}

void TestUploadConnection::sendsTheRequestAsGiven()
{
    RawServer server(new QTcpServer);
    server.script = {{withLength()}};
    UploadConnection connection;
    const QByteArray body = QByteArray(3 * 1024 * 1024 + 5, 'z'); // more than one slice
    QVERIFY(await(put(connection, server.url(), body)).ok());
    QCOMPARE(server.heads.size(), 1);
    // Splitting at the line feed leaves a carriage return on each line except the last, because
    // the recorded head stops before the blank line. Content-Length is expected without one, so
    // the test also fixes it as the last header.
    const QList<QByteArray> lines = server.heads.first().split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("PUT /api/v1/files/u1/chunk?offset=3 HTTP/1.1"));
    QVERIFY(lines.contains("Host: 127.0.0.1:" + QByteArray::number(server.url().port()) + '\r'));
    QVERIFY(lines.contains("Authorization: Bearer tok\r"));
    QVERIFY(lines.contains("Content-Type: application/octet-stream\r"));
    QVERIFY(lines.contains("Content-Length: " + QByteArray::number(body.size())));
    QCOMPARE(server.bodies.first(), body);
}

void TestUploadConnection::keepsOneConnectionAlive_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept alive") << withLength() << 1;
    QTest::newRow("server asks to close") << withLength("Connection: close\r\n") << 3;
}

void TestUploadConnection::keepsOneConnectionAlive()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, connections);
    RawServer server(new QTcpServer);
    // The server closes exactly when its answer announces it, so the three requests take one
    // connection in the first row and three in the second.
    server.script = {{answer, answer.contains("close")}};
    UploadConnection connection;
    for (int i = 0; i < 3; ++i)
        QVERIFY(await(put(connection, server.url())).ok());
    QCOMPARE(server.connections, connections);
    QCOMPARE(server.bodies.size(), 3);
}

// The answer does not mention closing, so the client can learn of it just from the socket. It must
// then open a second connection instead of writing into the dead one.
void TestUploadConnection::idleConnectionClosedByServerIsReplaced()
{
    RawServer server(new QTcpServer);
    server.script = {{withLength(), true}}; // closes without saying so beforehand
    UploadConnection connection;
    QVERIFY(await(put(connection, server.url())).ok());
    // Also runs the event loop; without it the second request could race with the close.
    QTest::qWait(20); // the close reaches the idle connection
    QVERIFY(await(put(connection, server.url())).ok());
    QCOMPARE(server.connections, 2);
}

void TestUploadConnection::failuresAreNotRetried_data()
{
    QTest::addColumn<RawServer::Answer>("answer");
    QTest::newRow("reset instead of an answer") << RawServer::Answer{{}, false, true};
    QTest::newRow("not HTTP") << RawServer::Answer{"hello\r\n\r\n"};
    QTest::newRow("bad length") << RawServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n"};
    QTest::newRow("bad chunk size") << RawServer::Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"};
    // Promises 100 bytes and delivers one before closing, so the end of the connection must not
    // pass for the end of the body.
    QTest::newRow("closed mid-answer") << RawServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", true};
}

void TestUploadConnection::failuresAreNotRetried()
{
    QFETCH(RawServer::Answer, answer);
    RawServer server(new QTcpServer);
    // The good answer is used up by the first request. The bad one is last and therefore repeats,
    // so a resent request would fail too and raise the number of bodies to 3.
    server.script = {{withLength()}, answer};
    UploadConnection connection;
    QVERIFY(await(put(connection, server.url())).ok()); // the connection is in use
    const auto outcome = await(put(connection, server.url()));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind(), Failure::Kind::Network);
    QCOMPARE(server.bodies.size(), 2);
    // The connection recovers for the next request.
    server.script = {{withLength()}};
    QVERIFY(await(put(connection, server.url())).ok());
}

// The server takes the request and stays quiet, so nothing but the 100 ms limit can end the wait.
// The outcome must be the Timeout failure handed in by put(), not a general network one.
void TestUploadConnection::wholeAnswerHasADeadline()
{
    RawServer server(new QTcpServer);
    server.script = {{{}, false, false, true}};
    UploadConnection connection;
    const auto outcome = await(put(connection, server.url(), "abc", 100ms));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind(), Failure::Kind::Timeout);
    QCOMPARE(outcome.failure->toString(), QStringLiteral("vaqt tugadi"));
}

void TestUploadConnection::certificatesAreChecked_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted certificate") << true;
    QTest::newRow("self-signed, not trusted") << false;
}

void TestUploadConnection::certificatesAreChecked()
{
    QFETCH(bool, trusted);
    // The default configuration is shared by the whole process, so it is saved here and must be
    // put back for the other tests.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration withCa = original;
        // A self-signed certificate is its own issuer, so adding it to the authorities is enough
        // for the chain to verify.
        withCa.addCaCertificate(serverTls().localCertificate());
        QSslConfiguration::setDefaultConfiguration(withCa);
    }
    auto *tls = new QSslServer;
    tls->setSslConfiguration(serverTls());
    RawServer server(tls);
    server.script = {{withLength()}};
    UploadConnection connection;
    const auto outcome = await(put(connection, server.url(QStringLiteral("https"))), 8000);
    // Restored before the checks, because a failing QVERIFY returns from the function and would
    // leave the changed default behind.
    QSslConfiguration::setDefaultConfiguration(original);
    if (trusted) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
        QCOMPARE(outcome.value->body, kJson);
    } else {
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), Failure::Kind::Network);
        // The connection must give up during the handshake: no request, and with it no
        // authorization header, may reach a server whose certificate was not accepted.
        QVERIFY(server.bodies.isEmpty());
    }
}

QTEST_MAIN(TestUploadConnection)
#include "test_upload_connection.moc"
