/*
 * Exercises the client's chunked file upload end to end against an in-process HTTP server.
 * FileStore plays the server side: it answers the announce, chunk, status and complete routes from
 * one byte array, and a test changes its behaviour through that array, its knobs, or by
 * registering another reply for a route. init() must run first, since it builds the server,
 * installs the store and logs in; a test then creates a file, starts the upload and waits for it.
 * Results are judged from three sides: the requests the server recorded, the callbacks the caller
 * received and the bytes the store ended up with.
 */
#include "api.h"
#include "fault_proxy.h"
#include "transfer/file_digest.h"
#include "test_env.h"
#include "test_server.h"
#include "transfer_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace transfertest;
using testenv::await;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// These three texts are compared literally and in order with what the client passes to its status
// callback, so a wording change there must be repeated here.
const QString kHashing = QStringLiteral("Fayl tekshirilmoqda (sha256)...");
const QString kReconnecting = QStringLiteral("Tarmoq uzildi - qayta urinilmoqda...");
const QString kVerifying = QStringLiteral("Server tekshirmoqda...");

using Chunks = QList<QPair<qint64, qint64>>; // offset, length
using Reports = QList<QPair<qint64, qint64>>;

// The server's side of a chunked upload as the client relies on it: it keeps what
// arrives at the expected offset, answers any other offset with 409 and its count,
// reports its count, and checks the whole file at the end.
struct FileStore {
    QByteArray held;          // bytes of upload "up-1" the server holds
    // Any negative value keeps whole chunks. 0 would keep nothing, so the count would never
    // advance.
    qint64 keepAtMost = -1;   // keep only this much of each chunk (a short count)
    // Counted down by one per chunk request; once it reaches 0, chunks are answered normally
    // again.
    int chunksToHang = 0;     // leave this many chunk requests unanswered

    // The handlers capture this, so the store must stay at the same address for as long as the
    // server can call them. Tests call server.on() again for a route after this to put their own
    // reply in its place.
    void install(TestServer &server)
    {
        // Reports what is already held, so filling held before the upload makes it look like a
        // resumed one.
        server.on("POST", "/files/init", [this](const RecordedRequest &) {
            return Reply::json({{"upload_id", "up-1"}, {"received", qint64(held.size())}});
        });
        server.on("PUT", "/files/up-1/chunk", [this](const RecordedRequest &r) {
            // Checked before the offset and without storing anything: a hanging chunk is recorded
            // as a request but leaves held, and so the next expected offset, unchanged.
            if (chunksToHang > 0) {
                --chunksToHang;
                return Reply::hang();
            }
            if (r.query.queryItemValue("offset").toLongLong() != held.size())
                return Reply::json(409, {{"received", qint64(held.size())}});
            // With keepAtMost 1200 and a 3000-byte file, held grows 0, 1200, 2400, 3000; the last
            // chunk has just 600 bytes, and left() returns it whole.
            held += keepAtMost >= 0 ? r.body.left(keepAtMost) : r.body;
            return Reply::json({{"received", qint64(held.size())}});
        });
        server.on("GET", "/files/up-1/status", [this](const RecordedRequest &) {
            return Reply::json({{"received", qint64(held.size())}});
        });
        // Hashes everything held rather than trusting the count, so a chunk stored twice or at the
        // wrong place makes the upload end in a 400 here.
        server.on("POST", "/files/up-1/complete", [this](const RecordedRequest &r) {
            if (r.json().value("sha256").toString() != sha256Hex(held))
                return Reply::json(400, {{"error", "SHA-256 mos kelmadi"}});
            return Reply::json({{"ok", true}});
        });
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so the
// server, store and directory below are new for every row and no test depends on the order of the
// others.
class TestUpload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void digestOfKnownContents_data();
    void digestOfKnownContents();

    void sendsTheFileInServerSizedChunks_data();
    void sendsTheFileInServerSizedChunks();
    void announceKeepsKeyOrder_data();
    void announceKeepsKeyOrder();
    void serverThatHoldsEverythingGetsNoChunk();
    void shortCountDecidesTheNextOffset();
    void conflictWithCountMovesTheOffsetWithoutReport();
    void refusedChunkFails_data();
    void refusedChunkFails();
    void countThatIsNotANumberFails_data();
    void countThatIsNotANumberFails();

    void droppedConnectionResynchronises();
    void chunkTimeOutResynchronises();
    void failingStatusRequestFails();

    void readFailureFails();
    void missingFileFails();
    void failedVerificationFails();

    void closedCallerGetsNoCallbacks_data();
    void closedCallerGetsNoCallbacks();

private:
    // Writes the file and also sets path_ and content_. upload() takes its file from path_, so
    // call this first, or set path_ by hand as the missing-file test does.
    QString makeFile(qint64 size, const QString &name = QStringLiteral("scan.zip"));
    Task<QString> upload(CallbackLog *log, std::optional<qint64> orderId = std::nullopt);
    Chunks chunks() const;
    QStringList requestLine() const;

    TestServer *server_ = nullptr;
    // A direct member, so its address stays valid for the handlers installed on server_; init()
    // assigns a fresh value before installing them.
    FileStore store_;
    QTemporaryDir *dir_ = nullptr;
    QString path_;
    // The bytes makeFile() wrote, kept as the reference for what the store should hold and for the
    // expected digest.
    QByteArray content_;
};

void TestUpload::initTestCase()
{
    testenv::init();
}

// The order matters: the server must exist before the client is reset onto it, and the login route
// must be registered before login() is called. The scale of 0.001 turns the client's 600 s chunk
// limit into 0.6 s; tests that need more room set another scale afterwards.
void TestUpload::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.001);
    store_ = FileStore{};
    store_.install(*server_);
    dir_ = new QTemporaryDir;
    server_->on("POST", "/auth/login", Reply::json({{"token", "tok"}}));
    QVERIFY(await(Api::I().login("u", "p")).ok());
    // Forgets the login request, so that lists compared through requestLine() begin with the
    // upload's own first request.
    server_->clearRequests();
}

void TestUpload::cleanup()
{
    delete server_;
    server_ = nullptr;
    delete dir_;
    dir_ = nullptr;
}

QString TestUpload::makeFile(qint64 size, const QString &name)
{
    content_ = pattern(size);
    path_ = dir_->filePath(name);
    writeFile(path_, content_);
    return path_;
}

// The log is passed both as the caller object and as the source of the two callbacks, so its
// lifetime decides whether they may still run. The task's value is the upload id.
Task<QString> TestUpload::upload(CallbackLog *log, std::optional<qint64> orderId)
{
    return Api::I().uploadFile(path_, QStringLiteral("dicom"), log, log->progressFn(), log->statusFn(), orderId);
}

// Rebuilt from the recorded requests, not from the store, so chunks that were refused, cut short
// or left unanswered are listed with the full length that arrived.
Chunks TestUpload::chunks() const
{
    Chunks out;
    for (const RecordedRequest &r : server_->requestsTo("PUT", "/files/up-1/chunk"))
        out.append({r.query.queryItemValue("offset").toLongLong(), r.body.size()});
    return out;
}

// "METHOD path" of every request, in order.
QStringList TestUpload::requestLine() const
{
    QStringList out;
    // The path comes without its query, so two chunks at different offsets give the same line; use
    // chunks() to tell them apart.
    for (const RecordedRequest &r : server_->requests())
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    return out;
}

void TestUpload::digestOfKnownContents_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("digest");
    // This row and the next carry literal digests and so check the hashing independently of
    // sha256Hex(); the last row relies on that helper for an input too long to write out.
    QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // 5,242,883 bytes is an odd number, so with any even block size the last read is a short one.
    const QByteArray large = pattern(5 * kMiB + 3); // crosses the read blocks
    QTest::newRow("several blocks") << large << sha256Hex(large);
}

void TestUpload::digestOfKnownContents()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, digest);
    const QString path = dir_->filePath("f");
    writeFile(path, contents);
    const auto direct = sha256OfFile(path);
    // Needed before std::get, which would throw if the variant held a failure; a failing QVERIFY
    // leaves the function at once.
    QVERIFY(std::holds_alternative<QString>(direct));
    QCOMPARE(std::get<QString>(direct), digest);
    QCOMPARE(await(sha256FileInBackground(path)).value, digest);
    // A file that cannot be opened must come back as a File failure through the task, not as the
    // digest of no data.
    const auto missing = await(sha256FileInBackground(dir_->filePath("none")));
    QVERIFY(missing.failure);
    QCOMPARE(missing.failure->kind(), Failure::Kind::File);
}

void TestUpload::sendsTheFileInServerSizedChunks_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Chunks>("expectedChunks");
    QTest::addColumn<Reports>("expectedProgress");
    const qint64 eight = 8 * kMiB;
    // Nothing to send means neither a chunk nor a progress report; the upload goes from the
    // announce straight to the completion.
    QTest::newRow("empty file") << qint64(0) << Chunks{} << Reports{};
    QTest::newRow("small file") << qint64(1000) << Chunks{{0, 1000}} << Reports{{1000, 1000}};
    QTest::newRow("exactly 8 MiB") << eight << Chunks{{0, eight}} << Reports{{eight, eight}};
    // 8,388,609 bytes: the first chunk takes 8,388,608 from offset 0, and the second carries the
    // single byte at offset 8,388,608. Progress follows the server's count after each of them.
    QTest::newRow("8 MiB and 1 byte") << eight + 1 << Chunks{{0, eight}, {eight, 1}}
                                      << Reports{{eight, eight + 1}, {eight + 1, eight + 1}};
}

// Covers the undisturbed path. The expected chunks, reports and statuses are compared as whole
// lists, so an extra, missing or reordered entry fails as well.
void TestUpload::sendsTheFileInServerSizedChunks()
{
    QFETCH(qint64, size);
    QFETCH(Chunks, expectedChunks);
    QFETCH(Reports, expectedProgress);
    makeFile(size);
    // An 8 MiB chunk under the sanitizers may take longer than 600 s scaled to 0.6 s.
    Api::I().setTimeScale(0.05);
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
    QCOMPARE(*outcome.value, QStringLiteral("up-1"));

    QCOMPARE(chunks(), expectedChunks);
    QCOMPARE(log.progress, expectedProgress);
    QCOMPARE(log.statuses, (QStringList{kHashing, kVerifying}));
    QCOMPARE(store_.held, content_);
    for (const RecordedRequest &r : server_->requestsTo("PUT", "/files/up-1/chunk")) {
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
    }
    const QList<RecordedRequest> complete = server_->requestsTo("POST", "/files/up-1/complete");
    QCOMPARE(complete.size(), 1);
    // Compared as raw bytes, so the body may hold this one key and no whitespace.
    QCOMPARE(complete.first().body, "{\"sha256\":\"" + sha256Hex(content_).toLatin1() + "\"}");
    // The client must have closed the file by the time the outcome is delivered; the failure tests
    // below ask the same.
    QCOMPARE(openHandles(path_), 0);
}

void TestUpload::announceKeepsKeyOrder_data()
{
    QTest::addColumn<std::optional<qint64>>("orderId");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("without order") << std::optional<qint64>() << QByteArray();
    QTest::newRow("with order") << std::optional<qint64>(42) << QByteArray(",\"order_id\":42");
}

// The body is compared byte for byte because the order of the keys counts. A QJsonObject would
// write them sorted (kind, name, order_id, sha256, size), so the client cannot simply serialise
// one. Without an order the key is left out altogether rather than sent as null.
void TestUpload::announceKeepsKeyOrder()
{
    QFETCH(std::optional<qint64>, orderId);
    QFETCH(QByteArray, tail);
    makeFile(1000, QStringLiteral("bemor skan.zip"));
    CallbackLog log;
    QVERIFY(awaitTransfer(upload(&log, orderId)).ok());
    const QList<RecordedRequest> init = server_->requestsTo("POST", "/files/init");
    QCOMPARE(init.size(), 1);
    QCOMPARE(init.first().body, "{\"name\":\"bemor skan.zip\",\"size\":1000,\"kind\":\"dicom\",\"sha256\":\""
                                    + sha256Hex(content_).toLatin1() + '"' + tail + '}');
    QCOMPARE(init.first().header("Content-Type"), QByteArray("application/json"));
}

// The announce already answers 3000 of 3000, so the client skips the chunk loop, reports no
// progress, and still has the server verify the digest.
void TestUpload::serverThatHoldsEverythingGetsNoChunk()
{
    makeFile(3000);
    store_.held = content_; // an earlier attempt got it all across
    CallbackLog log;
    QVERIFY(awaitTransfer(upload(&log)).ok());
    QCOMPARE(requestLine(), (QStringList{"POST /files/init", "POST /files/up-1/complete"}));
    QVERIFY(log.progress.isEmpty());
    QCOMPARE(log.statuses, (QStringList{kHashing, kVerifying}));
}

// The client must go on from the count in the answer, not from the end of what it sent. It sends
// 3000 bytes from 0 and hears 1200, sends 1800 from 1200 and hears 2400, then sends the last 600.
void TestUpload::shortCountDecidesTheNextOffset()
{
    makeFile(3000);
    store_.keepAtMost = 1200; // the server keeps less than it was sent
    CallbackLog log;
    QVERIFY(awaitTransfer(upload(&log)).ok());
    QCOMPARE(chunks(), (Chunks{{0, 3000}, {1200, 1800}, {2400, 600}}));
    QCOMPARE(log.progress, (Reports{{1200, 3000}, {2400, 3000}, {3000, 3000}}));
    QCOMPARE(store_.held, content_);
}

// The announce reply lacks a count, so the client starts at 0. The 409 carries 500, and that
// number alone moves the offset: the next chunk is 500 to 3000. A conflict produces no progress
// report and needs no status request.
void TestUpload::conflictWithCountMovesTheOffsetWithoutReport()
{
    makeFile(3000);
    // The server held 500 bytes from before but announced 0: the first chunk conflicts.
    server_->on("POST", "/files/init", Reply::json({{"upload_id", "up-1"}}));
    store_.held = content_.left(500);
    CallbackLog log;
    QVERIFY(awaitTransfer(upload(&log)).ok());
    QCOMPARE(chunks(), (Chunks{{0, 3000}, {500, 2500}}));
    QCOMPARE(log.progress, (Reports{{3000, 3000}}));
    QCOMPARE(server_->count("GET", "/files/up-1/status"), 0);
    QCOMPARE(store_.held, content_);
}

// A 409 moves the offset only if it carries a usable count; without one it is a refusal like the
// other codes. The message is the body's error text, or a general one with the status code when
// there is none.
void TestUpload::refusedChunkFails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("409 without count") << 409 << QJsonObject{{"error", "Noto'g'ri joy"}} << "Noto'g'ri joy";
    QTest::newRow("409 with null count") << 409 << QJsonObject{{"received", QJsonValue::Null}} << "Xatolik (409)";
    QTest::newRow("server error") << 500 << QJsonObject{{"error", "Disk to'ldi"}} << "Disk to'ldi";
    QTest::newRow("no session") << 401 << QJsonObject{} << "Xatolik (401)";
}

// A refusal is final: the request list shows no second chunk, no status request and no completion.
void TestUpload::refusedChunkFails()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, body);
    QFETCH(QString, message);
    makeFile(3000);
    server_->on("PUT", "/files/up-1/chunk", Reply::json(status, body));
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), status);
    QCOMPARE(outcome.failure->toString(), message);
    QCOMPARE(requestLine(), (QStringList{"POST /files/init", "PUT /files/up-1/chunk"}));
    QVERIFY(log.progress.isEmpty());
    QCOMPARE(openHandles(path_), 0);
}

// Each answer has status 200 but no usable count. The text row holds the full file size as a
// string, so a client that converted it would wrongly take the upload for finished; -1 is a
// number, but not a possible offset.
void TestUpload::countThatIsNotANumberFails_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::newRow("text") << QJsonObject{{"received", "3000"}};
    QTest::newRow("missing") << QJsonObject{{"ok", true}};
    QTest::newRow("null") << QJsonObject{{"received", QJsonValue::Null}};
    QTest::newRow("negative") << QJsonObject{{"received", -1}};
}

// The upload must stop after that one chunk with a Format failure, since without a count the next
// offset is unknown.
void TestUpload::countThatIsNotANumberFails()
{
    QFETCH(QJsonObject, answer);
    makeFile(3000);
    server_->on("PUT", "/files/up-1/chunk", Reply::json(answer));
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind(), Failure::Kind::Format);
    QCOMPARE(server_->count("PUT", "/files/up-1/chunk"), 1);
    QCOMPARE(server_->count("POST", "/files/up-1/complete"), 0);
    QCOMPARE(openHandles(path_), 0);
}

void TestUpload::droppedConnectionResynchronises()
{
    // Through a proxy that resets every connection once 64 KiB went towards the
    // server: announce and status pass, the chunk is cut (also when Qt resends it).
    makeFile(kMiB);
    FaultProxy proxy(server_->port());
    QVERIFY(Api::I().setBaseUrl(proxy.baseUrl()));
    proxy.cutEachConnectionAfter(FaultProxy::Direction::ToServer, 64 * 1024);
    Api::I().setTimeScale(0.01); // the 3 s wait becomes 30 ms

    // The server kept the first 40,000 bytes of the cut chunk.
    QElapsedTimer sinceDrop;
    // Negative until the first status request arrives, so that the measurement and the repairs in
    // the handler happen once.
    qint64 waited = -1;
    QStringList requestsBeforeStatus;
    // The time is read before anything else. The proxy is then disarmed, or the next chunk would
    // be cut as well, and the store is given its 40,000 bytes before the reply, so that the
    // reported count and the offset it accepts next agree.
    server_->on("GET", "/files/up-1/status", [&](const RecordedRequest &) {
        if (waited < 0) {
            waited = sinceDrop.elapsed();
            requestsBeforeStatus = requestLine();
            proxy.disarm();
            store_.held = content_.left(40000);
        }
        return Reply::json({{"received", qint64(store_.held.size())}});
    });
    CallbackLog log;
    Api::I().uploadFile(path_, "dicom", &log, log.progressFn(), [&](const QString &text) {
        // isValid() is false until the first start(), so a repeated message cannot restart the
        // clock.
        if (text == kReconnecting && !sinceDrop.isValid())
            sinceDrop.start();
        log.statuses.append(text);
    }).then(this, [](const QString &) {}, [](const Failure &) {});
    QVERIFY(QTest::qWaitFor([&] { return server_->count("POST", "/files/up-1/complete") == 1; }, 10000));

    // At least one rather than exactly one, because Qt may resend the request by itself and be cut
    // again.
    QVERIFY(proxy.cutsMade() >= 1);
    QCOMPARE(log.statuses, (QStringList{kHashing, kReconnecting, kVerifying}));
    // 3 s times the scale of 0.01 is 30 ms: the client must pause that long between the reconnect
    // message and the status request.
    QVERIFY2(waited >= 30, qPrintable(QString::number(waited)));
    // No chunk got through before the status request, which came next.
    QCOMPARE(requestsBeforeStatus, (QStringList{"POST /files/init", "GET /files/up-1/status"}));
    // The cut chunk never reached the server as a complete request, so the list has just the one
    // sent afterwards: 1,048,576 - 40,000 = 1,008,576 bytes from offset 40,000. Unlike the count
    // in a 409, the count from the status request is reported as progress.
    QCOMPARE(chunks(), (Chunks{{40000, kMiB - 40000}}));
    QCOMPARE(log.progress, (Reports{{40000, kMiB}, {kMiB, kMiB}}));
    QCOMPARE(store_.held, content_);
}

// The unanswered chunk was recorded but not stored, so the status request returns 0. That gives
// the progress report of 0 out of 3000, and the same chunk is sent a second time.
void TestUpload::chunkTimeOutResynchronises()
{
    makeFile(3000);
    // The first chunk is never answered; after 600 s (scaled) the client asks for the count.
    store_.chunksToHang = 1;
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log), 10000);
    QVERIFY(outcome.ok());
    QCOMPARE(requestLine(), (QStringList{"POST /files/init", "PUT /files/up-1/chunk", "GET /files/up-1/status",
                                         "PUT /files/up-1/chunk", "POST /files/up-1/complete"}));
    QCOMPARE(log.statuses, (QStringList{kHashing, kReconnecting, kVerifying}));
    QCOMPARE(log.progress, (Reports{{0, 3000}, {3000, 3000}}));
}

// The status request is the way back after a lost chunk; when it is answered with an error, the
// upload ends with that error and asks no second time.
void TestUpload::failingStatusRequestFails()
{
    makeFile(3000);
    server_->on("PUT", "/files/up-1/chunk", Reply::drop());
    server_->on("GET", "/files/up-1/status", Reply::json(503, {{"error", "Server band"}}));
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), 503);
    QCOMPARE(log.statuses, (QStringList{kHashing, kReconnecting}));
    QCOMPARE(server_->count("GET", "/files/up-1/status"), 1);
    QCOMPARE(server_->count("POST", "/files/up-1/complete"), 0);
    QCOMPARE(openHandles(path_), 0);
}

void TestUpload::readFailureFails()
{
    makeFile(3000);
    // The file shrinks after it was hashed and announced: the chunk cannot be read.
    server_->on("POST", "/files/init", [&](const RecordedRequest &) {
        // This handler runs between hashing and the first read, the moment at which a change on
        // disk goes unnoticed by the announce. 10 of the 3000 bytes remain, and the client must
        // fail instead of sending a short chunk.
        QFile::resize(path_, 10);
        return Reply::json({{"upload_id", "up-1"}, {"received", 0}});
    });
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind(), Failure::Kind::File);
    QCOMPARE(requestLine(), (QStringList{"POST /files/init"}));
    QCOMPARE(openHandles(path_), 0);
}

// Hashing comes before the announce, so an absent file fails without a single request reaching the
// server.
void TestUpload::missingFileFails()
{
    path_ = dir_->filePath("yoq.zip");
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind(), Failure::Kind::File);
    QVERIFY(server_->requests().isEmpty());
}

// All chunks are accepted here and just the final check is refused, so a complete transfer still
// counts as failed, with the server's own text as the message.
void TestUpload::failedVerificationFails()
{
    makeFile(3000);
    server_->on("POST", "/files/up-1/complete", Reply::json(400, {{"error", "SHA-256 mos kelmadi"}}));
    CallbackLog log;
    const auto outcome = awaitTransfer(upload(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->toString(), QStringLiteral("SHA-256 mos kelmadi"));
    QCOMPARE(log.statuses.last(), kVerifying);
}

void TestUpload::closedCallerGetsNoCallbacks_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("page deleted") << true;
    QTest::newRow("page taken off screen") << false;
}

// Leaving the page must silence its callbacks but not stop the upload: all three chunks and the
// completion still reach the server. This is checked for a deleted page and for one passed to
// retire(), which stays allocated.
void TestUpload::closedCallerGetsNoCallbacks()
{
    QFETCH(bool, deleted);
    makeFile(3000);
    store_.keepAtMost = 1000; // three chunks, a progress report after each
    // The page's callbacks touch its own memory: ASan reports any call after deletion.
    auto *page = new CallbackLog;
    // Becomes null when the page is deleted, which lets the end of the test ask about the page
    // without touching freed memory.
    QPointer<CallbackLog> alive(page);
    int afterClose = 0;
    bool closed = false;
    auto progress = [page, &closed, &afterClose](qint64 done, qint64 total) {
        page->progress.append({done, total});
        // Adds 1 if the call comes after the page was closed and 0 before, so any late callback
        // leaves a value other than 0.
        afterClose += closed;
    };
    auto status = [page, &closed, &afterClose](const QString &text) {
        page->statuses.append(text);
        afterClose += closed;
    };
    // Closes the page from inside the first chunk request, so the answer to that chunk is the
    // first event that could call back into it. The init-capture makes this happen once, which is
    // why the lambda is mutable.
    server_->on("PUT", "/files/up-1/chunk", [&, install = true](const RecordedRequest &r) mutable {
        if (install) { // the user leaves the page while the first chunk is on its way
            install = false;
            closed = true;
            if (deleted)
                delete page;
            else
                retire(page);
        }
        // Keeps 1000 bytes per request at the expected offset, so the offsets run 0, 1000, 2000
        // and the count of three chunks below holds.
        const qint64 offset = r.query.queryItemValue("offset").toLongLong();
        if (offset == store_.held.size())
            store_.held += r.body.left(1000);
        return Reply::json({{"received", qint64(store_.held.size())}});
    });
    bool answered = false;
    Api::I().uploadFile(path_, "dicom", page, progress, status).then(page, [&](const QString &) { answered = true; },
                                                                      [&](const Failure &) { answered = true; });
    // The page's callbacks must stay silent, so the end of the upload can be seen on the server's
    // side alone.
    QVERIFY(QTest::qWaitFor([&] { return server_->count("POST", "/files/up-1/complete") == 1; }, 5000));
    // Runs the event loop a little longer, so that a callback triggered by the completion's answer
    // would arrive before the counters are checked.
    QTest::qWait(20);
    QCOMPARE(store_.held, content_);
    QCOMPARE(server_->count("PUT", "/files/up-1/chunk"), 3);
    QCOMPARE(afterClose, 0);
    QVERIFY(!answered);
    QCOMPARE(alive.isNull(), deleted);
    // Frees the page that was taken off screen; in the other row the pointer is null and delete
    // does nothing.
    delete alive.data();
}

QTEST_MAIN(TestUpload)
#include "test_upload.moc"
