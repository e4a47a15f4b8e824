#include "api.h"
#include "fault_proxy.h"
#include "test_env.h"
#include "test_server.h"
#include "transfer_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace transfertest;
using testenv::await;

namespace {

const QString kDownload = QStringLiteral("/files/f1/download");

// A file server that honours "Range: bytes={from}-" with 206, else sends 200.
Reply serveWithRanges(const QByteArray &content, const RecordedRequest &r)
{
    const QByteArray range = r.header("Range");
    if (range.startsWith("bytes=") && range.endsWith('-')) {
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        return Reply::raw(206, content.mid(from), "application/octet-stream")
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-'
                                             + QByteArray::number(content.size() - 1) + '/'
                                             + QByteArray::number(content.size()));
    }
    return Reply::raw(200, content, "application/octet-stream");
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void freshDownloadWritesTheTarget();
    void partialFileIsResumedOrRestarted_data();
    void partialFileIsResumedOrRestarted();
    void completedDownloadReplacesTheTarget();
    void telegramDeliveryWritesNothing_data();
    void telegramDeliveryWritesNothing();
    void jsonWithoutTelegramFails();
    void refusalsKeepThePartialFile_data();
    void refusalsKeepThePartialFile();
    void namesStayInsideTheFolder_data();
    void namesStayInsideTheFolder();
    void resetMidBodyKeepsWhatArrivedThenResumes();
    void headMustComeInTime();
    void bodyStreamsWithoutTimeOut();
    void closedCallerGetsNoProgress();

    void approvalPdfIsWrittenToTheTemporaryFolder_data();
    void approvalPdfIsWrittenToTheTemporaryFolder();
    void approvalPdfRefusal_data();
    void approvalPdfRefusal();

private:
    QString target(const QString &name = QStringLiteral("model.stl")) const { return dir_->filePath(name); }
    Task<DownloadResult> download(CallbackLog *log, const QString &name = QStringLiteral("model.stl"));

    TestServer *server_ = nullptr;
    QTemporaryDir *dir_ = nullptr;
    QByteArray content_;
};

void TestDownload::initTestCase()
{
    testenv::init();
}

void TestDownload::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.001);
    dir_ = new QTemporaryDir;
    // A folder inside the temporary one, so that an escape would land beside it.
    QVERIFY(QDir(dir_->path()).mkpath("Downloads"));
    Api::I().setDownloadFolder(dir_->filePath("Downloads"));
    content_ = pattern(300 * 1024);
    server_->on("GET", kDownload, [this](const RecordedRequest &r) { return serveWithRanges(content_, r); });
    server_->on("POST", "/auth/login", Reply::json({{"token", "tok"}}));
    QVERIFY(await(Api::I().login("u", "p")).ok());
    server_->clearRequests();
}

void TestDownload::cleanup()
{
    delete server_;
    server_ = nullptr;
    delete dir_;
    dir_ = nullptr;
}

Task<DownloadResult> TestDownload::download(CallbackLog *log, const QString &name)
{
    return Api::I().downloadFile(QStringLiteral("f1"), name, log, log->progressFn());
}

void TestDownload::freshDownloadWritesTheTarget()
{
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    const QString path = dir_->filePath("Downloads/model.stl");
    QCOMPARE(outcome.value->file, path);
    QVERIFY(outcome.value->note.isEmpty());
    QCOMPARE(readFile(path), content_);
    QVERIFY(!QFileInfo::exists(path + ".part"));

    const RecordedRequest request = server_->requestsTo("GET", kDownload).value(0);
    QVERIFY(!request.hasHeader("Range"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QVERIFY(!log.progress.isEmpty());
    QCOMPARE(log.progress.last(), qMakePair(qint64(content_.size()), qint64(content_.size())));
    for (const auto &[written, total] : std::as_const(log.progress))
        QCOMPARE(total, qint64(content_.size()));
}

void TestDownload::partialFileIsResumedOrRestarted_data()
{
    QTest::addColumn<bool>("serverHonoursRange");
    QTest::newRow("206 appends") << true;
    QTest::newRow("200 starts again") << false;
}

void TestDownload::partialFileIsResumedOrRestarted()
{
    QFETCH(bool, serverHonoursRange);
    const QString path = dir_->filePath("Downloads/model.stl");
    // What an earlier attempt kept; junk when the server will send everything again.
    writeFile(path + ".part", serverHonoursRange ? content_.left(1000) : pattern(1000, 99));
    if (!serverHonoursRange)
        server_->on("GET", kDownload, Reply::raw(200, content_, "application/octet-stream"));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    QCOMPARE(server_->requestsTo("GET", kDownload).value(0).header("Range"), QByteArray("bytes=1000-"));
    QCOMPARE(readFile(path), content_);
    QVERIFY(!QFileInfo::exists(path + ".part"));
    QCOMPARE(log.progress.last(), qMakePair(qint64(content_.size()), qint64(content_.size())));
    QVERIFY(log.progress.first().first > (serverHonoursRange ? 1000 : 0));
}

void TestDownload::completedDownloadReplacesTheTarget()
{
    const QString path = dir_->filePath("Downloads/model.stl");
    writeFile(path, "an older copy");
    CallbackLog log;
    QVERIFY(awaitTransfer(download(&log)).ok());
    QCOMPARE(readFile(path), content_);
}

void TestDownload::telegramDeliveryWritesNothing_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("note");
    QTest::newRow("with a note") << QJsonObject{{"sent_to_telegram", true}, {"note", "Fayl botga jo'natildi"}}
                                 << "Fayl botga jo'natildi";
    QTest::newRow("without a note") << QJsonObject{{"sent_to_telegram", true}}
                                    << "Fayl Telegram botingizga yuborildi";
}

void TestDownload::telegramDeliveryWritesNothing()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, note);
    const QString path = dir_->filePath("Downloads/model.stl");
    writeFile(path + ".part", "kept");
    server_->on("GET", kDownload, Reply::json(answer));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->note, note);
    QVERIFY(outcome.value->file.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(readFile(path + ".part"), QByteArray("kept"));
    QVERIFY(log.progress.isEmpty());
}

void TestDownload::jsonWithoutTelegramFails()
{
    server_->on("GET", kDownload, Reply::json({{"sent_to_telegram", false}, {"error", "Fayl hali tayyor emas"}}));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), 200);
    QCOMPARE(outcome.failure->toString(), QStringLiteral("Fayl hali tayyor emas"));
    QVERIFY(QDir(dir_->filePath("Downloads")).isEmpty());
}

void TestDownload::refusalsKeepThePartialFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("json error") << 404 << QByteArray(R"({"error":"Fayl topilmadi"})") << QByteArray("application/json")
                                << "Fayl topilmadi";
    QTest::newRow("html error") << 502 << QByteArray("<html>Bad gateway</html>") << QByteArray("text/html")
                                << "Yuklab olish xatosi (502)";
    QTest::newRow("range refused") << 416 << QByteArray() << QByteArray("text/plain")
                                   << "Yuklab olish xatosi (416)";
}

void TestDownload::refusalsKeepThePartialFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(QString, message);
    const QString path = dir_->filePath("Downloads/model.stl");
    writeFile(path + ".part", content_.left(1000));
    server_->on("GET", kDownload, Reply::raw(status, body, type));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), status);
    QCOMPARE(outcome.failure->toString(), message);
    QCOMPARE(readFile(path + ".part"), content_.left(1000));
    QVERIFY(!QFileInfo::exists(path));
}

void TestDownload::namesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("climbing out") << "../../model.stl" << "model.stl";
    QTest::newRow("windows folders") << "..\\x\\model.stl" << "model.stl";
    QTest::newRow("absolute") << "/tmp/model.stl" << "model.stl";
    QTest::newRow("nothing left") << ".." << "fayl_f1";
    QTest::newRow("empty") << "" << "fayl_f1";
}

void TestDownload::namesStayInsideTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log, name));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->file, dir_->filePath("Downloads/" + written));
    QCOMPARE(readFile(outcome.value->file), content_);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Downloads"});
    QCOMPARE(QDir(dir_->filePath("Downloads")).entryList(QDir::Files), QStringList{written});
}

void TestDownload::resetMidBodyKeepsWhatArrivedThenResumes()
{
    FaultProxy proxy(server_->port());
    QVERIFY(Api::I().setBaseUrl(proxy.baseUrl()));
    proxy.cutEachConnectionAfter(FaultProxy::Direction::ToClient, 100 * 1024);
    const QString path = dir_->filePath("Downloads/model.stl");
    CallbackLog log;
    const auto first = awaitTransfer(download(&log));
    QVERIFY(first.failure);
    QCOMPARE(first.failure->kind(), Failure::Kind::Network);
    QVERIFY(!QFileInfo::exists(path));
    const QByteArray kept = readFile(path + ".part");
    QVERIFY(kept.size() > 0 && kept.size() < 100 * 1024);
    QCOMPARE(kept, content_.left(kept.size()));

    proxy.disarm();
    const auto second = awaitTransfer(download(&log));
    QVERIFY(second.ok());
    QCOMPARE(server_->requestsTo("GET", kDownload).last().header("Range"),
             "bytes=" + QByteArray::number(kept.size()) + '-');
    QCOMPARE(readFile(path), content_);
}

void TestDownload::headMustComeInTime()
{
    server_->on("GET", kDownload, Reply::hang());
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log)); // 120 s scaled to 120 ms
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->kind(), Failure::Kind::Timeout);
}

void TestDownload::bodyStreamsWithoutTimeOut()
{
    // The head comes at once, the body only after more than the head's 120 (scaled) ms.
    QTcpServer slow;
    QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
    connect(&slow, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = slow.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                          + QByteArray::number(content_.size()) + "\r\n\r\n" + content_.left(1000));
            QTimer::singleShot(400, socket, [this, socket] { socket->write(content_.mid(1000)); });
        });
    });
    QVERIFY(Api::I().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(slow.serverPort()))));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    QCOMPARE(readFile(outcome.value->file), content_);
}

void TestDownload::closedCallerGetsNoProgress()
{
    auto *page = new CallbackLog;
    QPointer<CallbackLog> alive(page);
    int calls = 0;
    QObject keeper;
    std::optional<DownloadResult> result;
    Api::I().downloadFile("f1", "model.stl", page, [page, &calls](qint64 written, qint64 total) {
        page->progress.append({written, total});
        ++calls;
    }).then(&keeper, [&](const DownloadResult &r) { result = r; }, [](const Failure &) {});
    delete page; // the page closes before the first block
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    QCOMPARE(calls, 0);
    QCOMPARE(readFile(result->file), content_);
}

void TestDownload::approvalPdfIsWrittenToTheTemporaryFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("given name") << "dizayn.pdf" << "dizayn.pdf";
    QTest::newRow("empty name") << "" << "review_7.pdf";
    QTest::newRow("name with folders") << "../../dizayn.pdf" << "dizayn.pdf";
    QTest::newRow("nothing left") << "a/.." << "review_7.pdf";
}

void TestDownload::approvalPdfIsWrittenToTheTemporaryFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    const QByteArray pdf = "%PDF-1.7 " + pattern(5000);
    server_->on("GET", "/approvals/7/pdf", Reply::raw(200, pdf, "application/pdf"));
    const QString expected = QDir(QDir::tempPath()).filePath(written);
    writeFile(expected, "an older copy");
    const auto outcome = await(Api::I().approvalPdfDownload(7, name));
    QVERIFY(outcome.ok());
    QCOMPARE(*outcome.value, expected);
    QCOMPARE(readFile(expected), pdf);
    QCOMPARE(server_->requestsTo("GET", "/approvals/7/pdf").value(0).header("Authorization"), QByteArray("Bearer tok"));
    QFile::remove(expected);
}

void TestDownload::approvalPdfRefusal_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("not found") << 404;
    QTest::newRow("forbidden") << 403;
    QTest::newRow("no content") << 204;
}

void TestDownload::approvalPdfRefusal()
{
    QFETCH(int, status);
    server_->on("GET", "/approvals/7/pdf",
                status == 204 ? Reply::raw(204, {}, {}) : Reply::json(status, {{"error", "server matni"}}));
    const auto outcome = await(Api::I().approvalPdfDownload(7, QString()));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), status);
    QCOMPARE(outcome.failure->toString(), QStringLiteral("PDF olinmadi (%1)").arg(status));
}

QTEST_MAIN(TestDownload)
#include "test_download.moc"
