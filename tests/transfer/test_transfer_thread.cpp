/*
 * Runs TransferThread against a scripted server on the loopback address and checks what arrives on
 * both sides. A test fills the server's script and builds a request; run() starts it and spins a
 * local event loop, in which the server, living in the test's own thread, answers. The callbacks
 * are gathered in a Heard, while the server records heads, bodies and the number of connections.
 * Because client callbacks and server share that one loop, a test that blocks without running it
 * would stall both.
 */
#include "test_env.h"
#include "transfer/transfer_thread.h"
#include "transfer_fixture.h"

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace std::chrono_literals;
using namespace transfertest;

namespace {

// A server that answers each request with scripted raw bytes, so that every way an
// HTTP/1.1 answer may be framed can be put in front of the connection.
class RawServer : public QObject {
public:
    // The tests fill this by position, so the order of the fields matters: {bytes, false, false,
    // false, 3} sends pieces of 3 bytes. Inserting a field in the middle would silently shift the
    // flags in the tables.
    struct Answer {
        QByteArray bytes;
        bool closeAfter = false; // the server closes the connection after answering
        bool reset = false;      // the server resets the connection instead of answering
        bool silent = false;     // the server never answers
        int pieceSize = 0;       // > 0: the answer goes out in pieces of this size
    };

    // Takes ownership of the listener by becoming its parent. A TLS listener has to be configured
    // before it is passed in, since listening starts here.
    explicit RawServer(QTcpServer *listener) : listener_(listener)
    {
        listener_->setParent(this);
        // Port 0 lets the system pick a free port, so tests do not collide; url() reads the chosen
        // one back.
        listener_->listen(QHostAddress::LocalHost, 0);
        // A QSslServer queues a connection only once its handshake is done. On newConnection the
        // queue could still be empty and the connection would be missed, so TLS waits for the
        // later signal.
        if (auto *tls = qobject_cast<QSslServer *>(listener_))
            connect(tls, &QSslServer::pendingConnectionAvailable, this, &RawServer::accept);
        else
            connect(listener_, &QTcpServer::newConnection, this, &RawServer::accept);
    }

    // The path and offset=3 are fixed text for the request line and have no bearing on which part
    // of the body file is sent.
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
        // One signal may stand for several waiting connections, so the queue is drained
        // completely.
        while (QTcpSocket *socket = listener_->nextPendingConnection()) {
            ++connections;
            // Each connection has its own buffer, kept alive by the lambda, because a request may
            // arrive spread over several readyRead signals.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                serve(socket, *buffer);
            });
        }
    }

    void serve(QTcpSocket *socket, QByteArray &buffer)
    {
        // Loops because one read may bring the end of one request together with the start of the
        // next.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            // Header names are not case-sensitive, so the search runs on a lower-case copy. The 15
            // skips "content-length:" itself; from "Content-Length: 3" this leaves " 3", trimmed
            // to 3. Without the header the body counts as empty.
            const qsizetype at = head.toLower().indexOf("content-length:");
            const qint64 length = at < 0 ? 0 : head.mid(at + 15).split('\r').value(0).trimmed().toLongLong();
            // The body is not complete yet. Nothing has been taken out of the buffer, so the next
            // readyRead starts over with more data.
            if (buffer.size() < end + 4 + length)
                return;
            heads << head;
            bodies << buffer.mid(end + 4, length);
            // Must happen before answering, so that only bytes of a following request remain in
            // the buffer.
            buffer.remove(0, end + 4 + length);
            // The last entry is left in place and therefore answers whatever follows; an empty
            // script yields an empty answer.
            const Answer answer = script.size() > 1 ? script.takeFirst() : script.value(0);
            // The request is already recorded at this point, so a test can see that it arrived
            // although nothing is sent back. Silence takes precedence over a reset, and a reset
            // over the bytes.
            if (answer.silent)
                return;
            if (answer.reset) {
                socket->abort();
                return;
            }
            if (answer.pieceSize > 0) {
                for (qsizetype i = 0; i < answer.bytes.size(); i += answer.pieceSize) {
                    // Piece k goes out after 2k milliseconds, and flush() pushes it out at once so
                    // that pieces are not merged in the socket's buffer. With the socket as
                    // context, the timers die together with it.
                    QTimer::singleShot(int(i / answer.pieceSize) * 2, socket, [socket, piece = answer.bytes.mid(i, answer.pieceSize)] {
                        socket->write(piece);
                        socket->flush();
                    });
                }
                // Closes 10 ms after the time of the pieces: 30 bytes in pieces of 3 end at 18 ms,
                // and the close follows at 30 ms.
                if (answer.closeAfter)
                    QTimer::singleShot(int(answer.bytes.size() / answer.pieceSize) * 2 + 10, socket,
                                       [socket] { socket->disconnectFromHost(); });
                return;
            }
            socket->write(answer.bytes);
            // Closes only after the bytes written above have gone out, unlike abort(), which
            // discards them.
            if (answer.closeAfter)
                socket->disconnectFromHost();
        }
    }

    QTcpServer *listener_;
};

const QByteArray kJson = R"({"received":10})";

// Extra headers are spliced in before Content-Length, so each one has to bring its own line end.
QByteArray withLength(const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHeaders
           + "Content-Length: " + QByteArray::number(kJson.size()) + "\r\n\r\n" + kJson;
}

// Certificate and key belong together, and the key has to be an RSA key in PEM form, the default
// encoding of QSslKey.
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


namespace {

// What the GUI thread heard of one exchange.
struct Heard {
    // Stays empty when the exchange did not end in time, so tests check it before they look
    // inside.
    std::optional<TransferOutcome> outcome;
    QList<BodyPlan> streaming;
    QList<QPair<qint64, qint64>> progress;
};

// Runs `request` to its end, the event loop serving the test's server meanwhile.
Heard run(TransferRequest request, int ms = 8000)
{
    Heard heard;
    QObject receiver;
    QEventLoop loop;
    TransferListener listener;
    listener.onStreaming = [&](const TransferHead &, const BodyPlan &plan) { heard.streaming.append(plan); };
    listener.onProgress = [&](qint64 done, qint64 total) { heard.progress.append({done, total}); };
    listener.onDone = [&](const TransferOutcome &outcome) {
        heard.outcome = outcome;
        loop.quit();
    };
    const auto call = TransferThread::start(std::move(request), &receiver, std::move(listener));
    // A guard against hanging: after `ms` the loop ends even without onDone, and the outcome is
    // left empty.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return heard;
}

// Text for a failing QVERIFY2. It is also empty when no outcome came at all, which points to the
// time limit in run().
QString failureText(const Heard &heard)
{
    return heard.outcome && heard.outcome->failure ? heard.outcome->failure->toString() : QString();
}

} // namespace

class TestTransferThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    // Runs before each test and each table row. Replacing the pointer deletes the previous
    // directory, so no row finds files of the one before.
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void putSendsTheFileSliceAsGiven();
    void answerFramings_data();
    void answerFramings();
    void keepsOneConnectionAlive_data();
    void keepsOneConnectionAlive();
    void idleConnectionClosedByServerIsReplaced();
    void failuresAreNotRetried_data();
    void failuresAreNotRetried();
    void fileShorterThanTheSliceSendsNothing();
    void deadlines_data();
    void deadlines();
    void bodyGoesStraightIntoTheFile_data();
    void bodyGoesStraightIntoTheFile();
    void refusedHeadEndsTheExchange();
    void cancelledCallIsNeverHeardAgain();
    void certificatesAreChecked();

private:
    // Writes the contents to the same path on each call. Offset and length are not checked against
    // them, which lets a test ask for a slice that the file does not have.
    TransferRequest put(const RawServer &server, const QByteArray &contents, qint64 offset, qint64 length)
    {
        const QString path = dir_->filePath(QStringLiteral("body"));
        writeFile(path, contents);
        TransferRequest r;
        r.verb = "PUT";
        r.url = server.url();
        r.headers = {{"Authorization", "Bearer tok"}, {"Content-Type", "application/octet-stream"}};
        r.bodyFile = path;
        r.bodyOffset = offset;
        r.bodyLength = length;
        return r;
    }
    // Sends "abc": three bytes from offset 1, with a byte before and after that do not belong to
    // the slice.
    TransferRequest put(const RawServer &server) { return put(server, "xabcx", 1, 3); }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestTransferThread::putSendsTheFileSliceAsGiven()
{
    RawServer server(new QTcpServer);
    server.script = {{withLength()}};
    // The slice begins 3 bytes past the first MiB and ends more than a MiB before the end of the
    // file, so ignoring either offset or length would change the received body.
    const QByteArray contents = pattern(5 * 1024 * 1024 + 7);
    const qint64 offset = 1024 * 1024 + 3; // more than one of curl's send buffers
    const Heard heard = run(put(server, contents, offset, 3 * 1024 * 1024));
    QVERIFY2(heard.outcome && !heard.outcome->failure, qPrintable(failureText(heard)));
    QCOMPARE(heard.outcome->head.status, 200);
    QCOMPARE(heard.outcome->collected, kJson);
    QCOMPARE(server.heads.size(), 1);
    // Splitting at the line feed leaves a carriage return at the end of each line, which the
    // comparisons below therefore include.
    const QList<QByteArray> lines = server.heads.first().split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("PUT /api/v1/files/u1/chunk?offset=3 HTTP/1.1"));
    QVERIFY(lines.contains("Host: 127.0.0.1:" + QByteArray::number(server.url().port()) + '\r'));
    QVERIFY(lines.contains("Authorization: Bearer tok\r"));
    QVERIFY(lines.contains("Content-Type: application/octet-stream\r"));
    QVERIFY(server.heads.first().contains("\nContent-Length: " + QByteArray::number(3 * 1024 * 1024)));
    // For large uploads curl adds "Expect: 100-continue" on its own and then holds the body back
    // for an interim answer. This server sends none, so the header has to be suppressed.
    QVERIFY(!server.heads.first().toLower().contains("expect:"));
    QCOMPARE(server.bodies.first(), contents.mid(offset, 3 * 1024 * 1024));
}

void TestTransferThread::answerFramings_data()
{
    QTest::addColumn<RawServer::Answer>("answer");
    // Pieces of 3 bytes cut through the status line, header names and line ends, so parsing cannot
    // rely on whole lines arriving at once.
    QTest::newRow("content length in pieces") << RawServer::Answer{withLength(), false, false, false, 3};
    // Chunk sizes are hexadecimal: 5 bytes, then A for 10, which make up the 15 bytes of kJson.
    // The chunk of size 0 ends the body.
    QTest::newRow("chunked in pieces")
        << RawServer::Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"rec\r\nA\r\neived\":10}\r\n0\r\n\r\n",
                             false, false, false, 2};
    // With neither a length nor chunks, only the end of the connection marks the end of the body,
    // so closeAfter is essential to this row.
    QTest::newRow("until the connection ends") << RawServer::Answer{"HTTP/1.1 200 OK\r\n\r\n" + kJson, true};
    // The interim 100 has to be skipped; the status reported is that of the answer after it.
    QTest::newRow("after an interim answer") << RawServer::Answer{"HTTP/1.1 100 Continue\r\n\r\n" + withLength()};
}

void TestTransferThread::answerFramings()
{
    QFETCH(RawServer::Answer, answer);
    RawServer server(new QTcpServer);
    server.script = {answer};
    const Heard heard = run(put(server));
    QVERIFY2(heard.outcome && !heard.outcome->failure, qPrintable(failureText(heard)));
    QCOMPARE(heard.outcome->head.status, 200);
    QCOMPARE(heard.outcome->collected, kJson);
}

void TestTransferThread::keepsOneConnectionAlive_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept alive") << withLength() << 1;
    // The server announces the close, so each of the three requests needs a connection of its own.
    QTest::newRow("server asks to close") << withLength("Connection: close\r\n") << 3;
}

void TestTransferThread::keepsOneConnectionAlive()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, connections);
    RawServer server(new QTcpServer);
    // closeAfter is derived from the header, so the server really does what its answer announces.
    server.script = {{answer, answer.contains("close")}};
    for (int i = 0; i < 3; ++i) {
        const Heard heard = run(put(server));
        QVERIFY2(heard.outcome && !heard.outcome->failure, qPrintable(failureText(heard)));
    }
    QCOMPARE(server.connections, connections);
    // Three bodies for three calls: no request was sent twice, whichever way the connections were
    // used.
    QCOMPARE(server.bodies.size(), 3);
}

void TestTransferThread::idleConnectionClosedByServerIsReplaced()
{
    RawServer server(new QTcpServer);
    server.script = {{withLength(), true}}; // closes without saying so beforehand
    QVERIFY(!run(put(server)).outcome->failure);
    // Waits with the event loop running; a plain sleep would also stop the server, whose close
    // would then not go out.
    QTest::qWait(20); // the close reaches the idle connection
    const Heard again = run(put(server));
    QVERIFY2(again.outcome && !again.outcome->failure, qPrintable(failureText(again)));
    QCOMPARE(server.connections, 2);
}

void TestTransferThread::failuresAreNotRetried_data()
{
    QTest::addColumn<RawServer::Answer>("answer");
    // The flags are closeAfter = false, reset = true: the request is read in full and then the
    // connection is aborted.
    QTest::newRow("reset instead of an answer") << RawServer::Answer{{}, false, true};
    QTest::newRow("not HTTP") << RawServer::Answer{"hello\r\n\r\n"};
    // Announces 100 bytes, delivers one and closes. The short body must count as a failure, not as
    // a complete answer.
    QTest::newRow("closed mid-answer") << RawServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", true};
}

void TestTransferThread::failuresAreNotRetried()
{
    QFETCH(RawServer::Answer, answer);
    RawServer server(new QTcpServer);
    // A first good exchange leaves a connection open, so the failure can hit a reused one. That is
    // the case in which HTTP clients tend to resend by themselves.
    server.script = {{withLength()}, answer};
    QVERIFY(!run(put(server)).outcome->failure); // the connection is in use
    const Heard heard = run(put(server));
    QVERIFY(heard.outcome && heard.outcome->failure);
    QCOMPARE(heard.outcome->failure->kind(), Failure::Kind::Network);
    // One body from the first exchange and one from the failed one. The last script entry repeats,
    // so a resend would appear as a third.
    QCOMPARE(server.bodies.size(), 2);
    // The next request goes out on a connection that works.
    server.script = {{withLength()}};
    QVERIFY(!run(put(server)).outcome->failure);
}

void TestTransferThread::fileShorterThanTheSliceSendsNothing()
{
    RawServer server(new QTcpServer);
    server.script = {{withLength()}};
    // The file has 3 bytes; from offset 2 only one of the 5 requested is there.
    const Heard heard = run(put(server, "abc", 2, 5));
    QVERIFY(heard.outcome && heard.outcome->failure);
    QCOMPARE(heard.outcome->failure->kind(), Failure::Kind::File);
    // A status of 0 means that no answer head was received; the next check shows that no
    // connection was even opened.
    QCOMPARE(heard.outcome->head.status, 0);
    QCOMPARE(server.connections, 0);
    // The file must be closed on the failure path as well.
    QCOMPARE(openHandles(dir_->filePath("body")), 0);
}

void TestTransferThread::deadlines_data()
{
    // Chooses which of the two limits is set: the one for the head alone or the one for the whole
    // exchange.
    QTest::addColumn<bool>("headOnly");
    QTest::addColumn<RawServer::Answer>("answer");
    const RawServer::Answer silent{{}, false, false, true};
    QTest::newRow("whole answer, silent") << false << silent;
    // Two ms a byte: the head is in time for no limit of 20 ms, the whole answer neither.
    QTest::newRow("whole answer, slow") << false << RawServer::Answer{withLength(), false, false, false, 1};
    QTest::newRow("head, silent") << true << silent;
}

// Both limits are 20 ms. The slow answer is 86 bytes at 2 ms each, so its last byte leaves after
// about 170 ms, well past the limit although data keeps arriving.
void TestTransferThread::deadlines()
{
    QFETCH(bool, headOnly);
    QFETCH(RawServer::Answer, answer);
    RawServer server(new QTcpServer);
    server.script = {answer};
    TransferRequest r = put(server);
    (headOnly ? r.headTimeout : r.timeout) = 20ms;
    // The failure to report travels with the request, and the checks below expect it back with its
    // text unchanged.
    r.onTimeout = Failure::timeout(QStringLiteral("vaqt tugadi"));
    const Heard heard = run(r);
    QVERIFY(heard.outcome && heard.outcome->failure);
    QCOMPARE(heard.outcome->failure->kind(), Failure::Kind::Timeout);
    QCOMPARE(heard.outcome->failure->toString(), QStringLiteral("vaqt tugadi"));
}

void TestTransferThread::bodyGoesStraightIntoTheFile_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("rightDigest");
    QTest::newRow("new file") << false << true;
    QTest::newRow("continued file") << true << true;
    QTest::newRow("wrong digest") << true << false;
}

void TestTransferThread::bodyGoesStraightIntoTheFile()
{
    QFETCH(bool, append);
    QFETCH(bool, rightDigest);
    const QByteArray contents = pattern(2 * 1024 * 1024 + 11, 5);
    // When continuing, the first 1000 bytes count as already downloaded, and the server sends only
    // the rest.
    const qint64 kept = append ? 1000 : 0;
    const QString partial = dir_->filePath("f.part");
    const QString target = dir_->filePath("f");
    // What an earlier attempt kept, and a leftover beyond it that is cut off.
    writeFile(partial, contents.left(kept) + "leftover");
    // An existing target must be replaced by a good download and left untouched by a bad one.
    writeFile(target, "an older copy");
    RawServer server(new QTcpServer);
    const QByteArray rest = contents.mid(kept);
    // The status is 200 even in the rows that append: whether bytes are kept is decided by the
    // plan returned from planBody.
    server.script = {{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(rest.size()) + "\r\n\r\n" + rest}};
    TransferRequest r;
    r.url = server.url();
    // Captures by value, so the function carries its own copies wherever and whenever the transfer
    // calls it.
    r.planBody = [=](const TransferHead &head) {
        BodyPlan plan;
        plan.kind = BodyPlan::Kind::File;
        plan.partial = partial;
        plan.target = target;
        plan.append = append;
        // The partial file is cut to this length before writing. It drops "leftover", which would
        // otherwise end up in the middle of the file.
        plan.keep = kept;
        plan.total = kept + head.contentLength;
        // A wrong digest can only be noticed once the whole body is there, so the checks on
        // progress below hold for that row too.
        plan.sha256 = rightDigest ? sha256Hex(contents) : sha256Hex("other");
        return plan;
    };
    const Heard heard = run(r);
    QVERIFY(heard.outcome);
    QCOMPARE(heard.streaming.size(), 1);
    QVERIFY(!heard.progress.isEmpty());
    // Progress counts the whole file including the kept part, so it ends at the full size and not
    // at the size of the answer.
    QCOMPARE(heard.progress.last(), qMakePair(qint64(contents.size()), qint64(contents.size())));
    // Each report has to be higher than the one before; equal values are not allowed either.
    for (qsizetype i = 1; i < heard.progress.size(); ++i)
        QVERIFY(heard.progress[i].first > heard.progress[i - 1].first);
    QCOMPARE(openHandles(target), 0);
    if (rightDigest) {
        QVERIFY2(!heard.outcome->failure, qPrintable(failureText(heard)));
        QCOMPARE(heard.outcome->file, target);
        QCOMPARE(readFile(target), contents);
        QVERIFY(!QFileInfo::exists(partial));
    } else {
        QVERIFY(heard.outcome->failure);
        QCOMPARE(heard.outcome->failure->kind(), Failure::Kind::File);
        // After a wrong digest the partial file is removed, so a later attempt does not continue
        // from bad bytes.
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(readFile(target), QByteArray("an older copy"));
    }
}

void TestTransferThread::refusedHeadEndsTheExchange()
{
    RawServer server(new QTcpServer);
    server.script = {{"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */10\r\nContent-Length: 2\r\n\r\n{}"}};
    TransferRequest r;
    r.url = server.url();
    r.planBody = [](const TransferHead &) {
        BodyPlan plan;
        // Stop ends the exchange at the head and is not a failure: the caller gets the head, here
        // with its Content-Range, and decides what to do next.
        plan.kind = BodyPlan::Kind::Stop;
        return plan;
    };
    const Heard heard = run(r);
    QVERIFY(heard.outcome);
    QVERIFY2(!heard.outcome->failure, qPrintable(failureText(heard)));
    QCOMPARE(heard.outcome->body, BodyPlan::Kind::Stop);
    QCOMPARE(heard.outcome->head.status, 416);
    QCOMPARE(heard.outcome->head.contentRange, QByteArray("bytes */10"));
}

void TestTransferThread::cancelledCallIsNeverHeardAgain()
{
    // The answer is already on its way when the call is cancelled.
    RawServer server(new QTcpServer);
    server.script = {{withLength()}};
    int heard = 0;
    QObject receiver;
    TransferListener listener;
    listener.onDone = [&](const TransferOutcome &) { ++heard; };
    // Started directly and not through run(), because the test needs the call object in order to
    // cancel it.
    auto call = TransferThread::start(put(server), &receiver, std::move(listener));
    // serve() records the body and writes the answer in one go, so once the body is seen the
    // answer has already been handed to the socket.
    QVERIFY(QTest::qWaitFor([&] { return server.bodies.size() == 1; }, 5000));
    call->cancel();
    // Gives a callback that was already queued the time to arrive; without the wait the check
    // would pass too early.
    QTest::qWait(50);
    QCOMPARE(heard, 0);
    // Gives up the handle first; after that the body file must no longer be open.
    call.reset();
    QCOMPARE(openHandles(dir_->filePath("body")), 0);
}

void TestTransferThread::certificatesAreChecked()
{
    // A self-signed certificate is not in the system's store: nothing reaches the server.
    auto *tls = new QSslServer;
    // Has to precede the RawServer, whose constructor starts listening and also takes ownership of
    // `tls`.
    tls->setSslConfiguration(serverTls());
    RawServer server(tls);
    server.script = {{withLength()}};
    TransferRequest r = put(server);
    // put() fills in an http address, so it is replaced by the https one on the same port.
    r.url = server.url(QStringLiteral("https"));
    const Heard heard = run(r);
    QVERIFY(heard.outcome && heard.outcome->failure);
    QCOMPARE(heard.outcome->failure->kind(), Failure::Kind::Network);
    // The handshake fails before the request is sent, so the Authorization header does not reach
    // the server either.
    QVERIFY(server.bodies.isEmpty());
}

// Creates an application object, which the sockets, timers and event loops in these tests depend
// on.
QTEST_MAIN(TestTransferThread)
#include "test_transfer_thread.moc"
