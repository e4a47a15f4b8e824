/*
 * Runs Api::downloadFile() and Api::approvalPdfDownload() against a local server and checks the
 * requests sent, the files on disk and the result reported. A download collects its bytes in a
 * ".part" file and ends under the final name; a journal entry says whose bytes that partial file
 * holds, and so whether the next attempt may ask for the rest with a Range header. For each row,
 * init() sets up a server, empty folders and a signed-in user, and the test then replaces the
 * server's reply where it needs another one. Outcomes carry either a value or a failure.
 */
#include "api.h"
#include "transfer/transfer_journal.h"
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

// The route of file id "f1", which is the id that download() asks for; tests look up and count
// recorded requests by it.
const QString kDownload = QStringLiteral("/files/f1/download");

// A file server that honours "Range: bytes={from}-" with 206, else sends 200.
Reply serveWithRanges(const QByteArray &content, const RecordedRequest &r)
{
    const QByteArray range = r.header("Range");
    if (range.startsWith("bytes=") && range.endsWith('-')) {
        // Cuts the number out between the prefix of 6 characters and the final dash: "bytes=1000-"
        // has 11 characters, so mid(6, 4) gives "1000".
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        // An offset equal to the size is refused as well, since no byte is left to send: 307200 on
        // a file of 307200 bytes gives 416.
        if (from >= content.size())
            return Reply::raw(416, {}, "text/plain");
        // The last position in Content-Range is inclusive, hence size - 1: a request from 1000 on
        // 307200 bytes is answered with "bytes 1000-307199/307200".
        return Reply::raw(206, content.mid(from), "application/octet-stream")
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-'
                                             + QByteArray::number(content.size() - 1) + '/'
                                             + QByteArray::number(content.size()));
    }
    // Also the answer to a range in another form, such as "bytes=0-99": the whole content, which a
    // client must not append to what it has.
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
    void partialOfAnotherFileIsNotContinued_data();
    void partialOfAnotherFileIsNotContinued();
    void rangeThatDoesNotContinueStartsAgain_data();
    void rangeThatDoesNotContinueStartsAgain();
    void longLeftoverStartsAgainOnce();
    void rangeRefusedTwiceFails();
    void digestIsChecked_data();
    void digestIsChecked();
    void samePartialIsNotWrittenTwiceAtOnce();
    void completedDownloadReplacesTheTarget();
    void telegramDeliveryWritesNothing_data();
    void telegramDeliveryWritesNothing();
    void jsonWithoutTelegramFails();
    void refusalsKeepThePartialFile_data();
    void refusalsKeepThePartialFile();
    void namesStayInsideTheFolder_data();
    void namesStayInsideTheFolder();
    void resetMidBodyKeepsWhatArrivedThenResumes();
    void downloadStartedAgainTheMomentItFailedGoesOn();
    void headMustComeInTime();
    void bodyStreamsWithoutTimeOut();
    void closedCallerGetsNoProgress();

    void approvalPdfIsWrittenToTheTemporaryFolder_data();
    void approvalPdfIsWrittenToTheTemporaryFolder();
    void approvalPdfRefusal_data();
    void approvalPdfRefusal();

private:
    QString target(const QString &name = QStringLiteral("model.stl")) const { return dir_->filePath(name); }
    // Downloads file "f1" for the test. The log is both the caller object that the download is
    // tied to and the receiver of its progress.
    Task<DownloadResult> download(CallbackLog *log, const QString &name = QStringLiteral("model.stl"),
                                  const FileFacts &facts = {});
    // A partial file from an earlier attempt, recorded as holding the start of `fileId`
    // (of `size` bytes) for the signed-in user.
    void keepPartial(const QByteArray &bytes, const QString &fileId = QStringLiteral("f1"), qint64 size = -2);
    QString partialPath() const { return dir_->filePath("Downloads/model.stl.part"); }

    // Created in init() and deleted in cleanup(), so each data row has its own. The journal has a
    // folder apart from dir_, which lets a test list dir_ and expect nothing but "Downloads" in
    // it.
    TestServer *server_ = nullptr;
    QTemporaryDir *dir_ = nullptr;
    QTemporaryDir *journalDir_ = nullptr;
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
    // Time limits run at a thousandth of their length: the 120 s allowed for a response head
    // become 120 ms.
    Api::I().setTimeScale(0.001);
    dir_ = new QTemporaryDir;
    // A folder inside the temporary one, so that an escape would land beside it.
    QVERIFY(QDir(dir_->path()).mkpath("Downloads"));
    Api::I().setDownloadFolder(dir_->filePath("Downloads"));
    journalDir_ = new QTemporaryDir;
    Api::I().setTransferFolder(journalDir_->path());
    // 307200 bytes, the total that the Content-Range rows further down spell out.
    content_ = pattern(300 * 1024);
    // The handler reads content_ when a request arrives, not when it is registered. Tests that
    // need another answer register their own for the same route.
    server_->on("GET", kDownload, [this](const RecordedRequest &r) { return serveWithRanges(content_, r); });
    server_->on("POST", "/auth/login", Reply::json({{"token", "tok"}}));
    server_->on("GET", "/me", Reply::json({{"username", "u"}, {"role", "doctor"}}));
    // The sign-in supplies the token "tok", expected later in the Authorization header, and the
    // user "u", to whom journal entries are compared.
    QVERIFY(await(Api::I().login("u", "p")).ok());
    QVERIFY(await(Api::I().refreshMe()).ok());
    // Forgets the sign-in requests, so that a test sees only what it caused itself.
    server_->clearRequests();
}

void TestDownload::cleanup()
{
    // Runs after a failed test as well. The pointers are cleared so that none of them refers to a
    // deleted object before the next init().
    delete server_;
    server_ = nullptr;
    delete dir_;
    dir_ = nullptr;
    delete journalDir_;
    journalDir_ = nullptr;
}

Task<DownloadResult> TestDownload::download(CallbackLog *log, const QString &name, const FileFacts &facts)
{
    return Api::I().downloadFile(QStringLiteral("f1"), name, log, log->progressFn(), facts);
}

// Writes the bytes and the matching journal entry, because a partial file without an entry is not
// continued. A size of -2 stands for the size of content_; any other value, -1 included, is
// recorded as given.
void TestDownload::keepPartial(const QByteArray &bytes, const QString &fileId, qint64 size)
{
    writeFile(partialPath(), bytes);
    const QString key = TransferJournal::downloadKey(partialPath());
    Api::I().transferJournal().put(DownloadEntry{key, Api::I().transferOwner(), fileId, "model.stl", partialPath(),
                                                 size == -2 ? content_.size() : size, {}});
}

void TestDownload::freshDownloadWritesTheTarget()
{
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    const QString path = dir_->filePath("Downloads/model.stl");
    // The result names the final file. The note stays empty here; it is filled when the server
    // delivers the file another way.
    QCOMPARE(outcome.value->file, path);
    QVERIFY(outcome.value->note.isEmpty());
    QCOMPARE(readFile(path), content_);
    QVERIFY(!QFileInfo::exists(path + ".part"));

    const RecordedRequest request = server_->requestsTo("GET", kDownload).value(0);
    QVERIFY(!request.hasHeader("Range"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QVERIFY(!log.progress.isEmpty());
    // The last report has to be the full size on both sides, (307200, 307200), and the loop below
    // wants the same total in every earlier report.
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
    keepPartial(serverHonoursRange ? content_.left(1000) : pattern(1000, 99));
    // This server ignores the range and sends everything, so the kept junk has to be thrown away
    // rather than added to.
    if (!serverHonoursRange)
        server_->on("GET", kDownload, Reply::raw(200, content_, "application/octet-stream"));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    // The 1000 kept bytes are numbers 0 to 999, so the request continues at 1000. It is the same
    // in both rows; only the server's answer decides between appending and starting over.
    QCOMPARE(server_->requestsTo("GET", kDownload).value(0).header("Range"), QByteArray("bytes=1000-"));
    QCOMPARE(readFile(path), content_);
    QVERIFY(!QFileInfo::exists(path + ".part"));
    QCOMPARE(log.progress.last(), qMakePair(qint64(content_.size()), qint64(content_.size())));
    // Progress counts from the start of the file, kept bytes included. After a 206 the first
    // report is therefore above 1000; after a 200 it only has to be above 0.
    QVERIFY(log.progress.first().first > (serverHonoursRange ? 1000 : 0));
    // A finished download must also leave the journal, or it would still be offered as unfinished.
    QVERIFY(Api::I().unfinishedDownloads().isEmpty());
}

void TestDownload::partialOfAnotherFileIsNotContinued_data()
{
    QTest::addColumn<QString>("recordedId");
    QTest::addColumn<qint64>("recordedSize");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("recorded");
    // Each row breaks one condition for continuing. Here the values would all match, but no entry
    // is written.
    QTest::newRow("nothing recorded") << "f1" << qint64(300 * 1024) << "u" << false;
    QTest::newRow("another file id") << "f2" << qint64(300 * 1024) << "u" << true;
    QTest::newRow("another size") << "f1" << qint64(200 * 1024) << "u" << true;
    QTest::newRow("another user") << "f1" << qint64(300 * 1024) << "boshqa" << true;
}

void TestDownload::partialOfAnotherFileIsNotContinued()
{
    QFETCH(QString, recordedId);
    QFETCH(qint64, recordedSize);
    QFETCH(QString, owner);
    QFETCH(bool, recorded);
    // A leftover of the same name from another file: continuing it would splice two files.
    writeFile(partialPath(), pattern(1000, 99));
    if (recorded) {
        // Built by hand because keepPartial() always records the current owner. The server part is
        // kept, so in the "another user" row only the user name differs.
        Api::I().transferJournal().put(DownloadEntry{TransferJournal::downloadKey(partialPath()),
                                                     {owner, Api::I().transferOwner().server}, recordedId, "model.stl",
                                                     partialPath(), recordedSize, {}});
    }
    CallbackLog log;
    // The expected size is passed in, so the recorded one can be compared before anything is sent:
    // 204800 against 307200 in the "another size" row.
    const auto outcome = awaitTransfer(download(&log, "model.stl", FileFacts{content_.size(), {}}));
    QVERIFY(outcome.ok());
    // The mismatch has to be noticed before the request, which then asks for the whole file.
    QVERIFY(!server_->requestsTo("GET", kDownload).value(0).hasHeader("Range"));
    QCOMPARE(readFile(outcome.value->file), content_);
}

void TestDownload::rangeThatDoesNotContinueStartsAgain_data()
{
    QTest::addColumn<QByteArray>("contentRange");
    // Where the body of the 206 really begins. In three rows the bytes are the right ones and only
    // the Content-Range is wrong or absent; in "starts elsewhere" the body really is the whole
    // file.
    QTest::addColumn<qint64>("from");
    QTest::newRow("starts elsewhere") << QByteArray("bytes 0-307199/307200") << qint64(0);
    // A total of 400000 contradicts the recorded 307200, so the file on the server would not be
    // the one begun earlier.
    QTest::newRow("another total") << QByteArray("bytes 1000-399999/400000") << qint64(1000);
    QTest::newRow("no range given") << QByteArray() << qint64(1000);
    // This is the form of a request's Range header; a Content-Range has a space after the unit, an
    // end and a total.
    QTest::newRow("unreadable range") << QByteArray("bytes=1000-") << qint64(1000);
}

void TestDownload::rangeThatDoesNotContinueStartsAgain()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, from);
    keepPartial(content_.left(1000));
    server_->on("GET", kDownload, [&](const RecordedRequest &r) {
        // Only the ranged request gets the unusable 206. The plain request after it gets the whole
        // file, so the second try can succeed.
        if (!r.hasHeader("Range"))
            return Reply::raw(200, content_, "application/octet-stream");
        Reply reply = Reply::raw(206, content_.mid(from), "application/octet-stream");
        return contentRange.isEmpty() ? reply : reply.withHeader("Content-Range", contentRange);
    });
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
    const QList<RecordedRequest> requests = server_->requestsTo("GET", kDownload);
    // Exactly two requests: one that tries to continue, then one from the start, within the same
    // download and without a failure shown to the caller.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].header("Range"), QByteArray("bytes=1000-"));
    QVERIFY(!requests[1].hasHeader("Range"));
    QCOMPARE(readFile(outcome.value->file), content_);
}

void TestDownload::longLeftoverStartsAgainOnce()
{
    // The file was replaced on the server by a shorter one: the leftover is longer
    // than the new file, and the server refuses the range with 416.
    keepPartial(pattern(400 * 1024, 5), "f1", -1);
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
    const QList<RecordedRequest> requests = server_->requestsTo("GET", kDownload);
    QCOMPARE(requests.size(), 2);
    // The leftover has 400 * 1024 = 409600 bytes, beyond the 307200 on the server, so
    // serveWithRanges() answers 416. The size was recorded as -1, so the entry itself did not rule
    // out continuing.
    QCOMPARE(requests[0].header("Range"), QByteArray("bytes=409600-"));
    QVERIFY(!requests[1].hasHeader("Range"));
    QCOMPARE(readFile(outcome.value->file), content_);
    QVERIFY(!QFileInfo::exists(partialPath()));
}

void TestDownload::rangeRefusedTwiceFails()
{
    keepPartial(content_.left(1000));
    // Every request is refused, even the second one, which starts from the beginning.
    server_->on("GET", kDownload, Reply::raw(416, {}, "text/plain"));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), 416);
    QCOMPARE(outcome.failure->toString(), QStringLiteral("Yuklab olish xatosi (416)"));
    // One fresh start and no more; without that limit a server that always answers 416 would keep
    // the client asking forever.
    QCOMPARE(server_->count("GET", kDownload), 2);
    // Neither the partial file nor its entry remains, so a later attempt starts from nothing.
    QVERIFY(!QFileInfo::exists(partialPath()));
    QVERIFY(Api::I().unfinishedDownloads().isEmpty());
}

void TestDownload::digestIsChecked_data()
{
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<bool>("rightDigest");
    QTest::newRow("whole file, right digest") << qint64(0) << true;
    QTest::newRow("whole file, wrong digest") << qint64(0) << false;
    QTest::newRow("continued, right digest") << qint64(100 * 1024) << true;
    QTest::newRow("continued, wrong digest") << qint64(100 * 1024) << false;
}

void TestDownload::digestIsChecked()
{
    QFETCH(qint64, kept);
    QFETCH(bool, rightDigest);
    // The wrong digest is a well-formed one of other bytes, so it can only be found out by
    // comparing, not by its shape.
    const QString digest = rightDigest ? sha256Hex(content_) : sha256Hex(pattern(10, 3));
    if (kept > 0) {
        writeFile(partialPath(), content_.left(kept));
        // The entry carries the same digest as the facts passed to download(), right or wrong. The
        // two agree, so the download is continued and a wrong digest only shows once the file is
        // complete.
        Api::I().transferJournal().put(DownloadEntry{TransferJournal::downloadKey(partialPath()),
                                                     Api::I().transferOwner(), "f1", "model.stl", partialPath(),
                                                     content_.size(), digest});
    }
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log, "model.stl", FileFacts{content_.size(), digest}));
    // With 100 KiB kept the request is "bytes=102400-". The digest covers the whole file, so the
    // check has to include these kept bytes and not just the ones that arrive now.
    if (kept > 0)
        QCOMPARE(server_->requestsTo("GET", kDownload).value(0).header("Range"), "bytes=" + QByteArray::number(kept) + '-');
    const QString path = dir_->filePath("Downloads/model.stl");
    if (rightDigest) {
        QVERIFY(outcome.ok());
        QCOMPARE(readFile(path), content_);
    } else {
        QVERIFY(outcome.failure);
        // The transfer itself went through; the bytes are what is wrong, hence a File failure and
        // not a Network one.
        QCOMPARE(outcome.failure->kind(), Failure::Kind::File);
        QVERIFY2(outcome.failure->toString().contains("SHA-256 mos kelmadi"), qPrintable(outcome.failure->toString()));
        // Nothing is reported as the file, and nothing of it is continued later.
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(partialPath()));
    }
    QVERIFY(Api::I().unfinishedDownloads().isEmpty());
}

void TestDownload::samePartialIsNotWrittenTwiceAtOnce()
{
    // Two files of the same name at once (two orders' "model.stl"): one partial file, one writer.
    server_->on("GET", "/files/f2/download", Reply::hang());
    // Both routes hang, so the first download is still holding the partial file when the second
    // one asks for it.
    server_->on("GET", kDownload, Reply::hang());
    CallbackLog log;
    QObject keeper;
    Api::I().downloadFile("f2", "model.stl", &log, log.progressFn()).then(&keeper, [](const DownloadResult &) {},
                                                                          [](const Failure &) {});
    const auto second = awaitTransfer(download(&log), 2000);
    QVERIFY(second.failure);
    QCOMPARE(second.failure->kind(), Failure::Kind::File);
    // The second download is turned away before it sends anything, so the server never hears of
    // it.
    QCOMPARE(server_->count("GET", kDownload), 0);
    // The first download still hangs and refers to log, a local; it is ended before log goes out
    // of scope.
    Api::I().abandonTransfers();
}

void TestDownload::completedDownloadReplacesTheTarget()
{
    const QString path = dir_->filePath("Downloads/model.stl");
    // The name is already taken. QFile::rename() does not replace an existing file, so a last step
    // relying on that call alone would fail here.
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
    // Without a note from the server the client supplies its own sentence, so the user is always
    // told where the file went.
    QTest::newRow("without a note") << QJsonObject{{"sent_to_telegram", true}}
                                    << "Fayl Telegram botingizga yuborildi";
}

void TestDownload::telegramDeliveryWritesNothing()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, note);
    const QString path = dir_->filePath("Downloads/model.stl");
    // These bytes have no journal entry. A delivery by Telegram must still leave them as they are,
    // neither adding the JSON answer to them nor deleting them.
    writeFile(path + ".part", "kept");
    server_->on("GET", kDownload, Reply::json(answer));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->note, note);
    QVERIFY(outcome.value->file.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(readFile(path + ".part"), QByteArray("kept"));
    // No file bytes came, so no progress may be reported, not even for the JSON body.
    QVERIFY(log.progress.isEmpty());
}

void TestDownload::jsonWithoutTelegramFails()
{
    server_->on("GET", kDownload, Reply::json({{"sent_to_telegram", false}, {"error", "Fayl hali tayyor emas"}}));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.failure);
    // The failure keeps the server's status of 200: the request succeeded, but the answer is
    // neither a file nor a delivery. The server's own error text becomes the message.
    QCOMPARE(outcome.failure->status(), 200);
    QCOMPARE(outcome.failure->toString(), QStringLiteral("Fayl hali tayyor emas"));
    // Not even an empty ".part" file may be left behind.
    QVERIFY(QDir(dir_->filePath("Downloads")).isEmpty());
}

void TestDownload::refusalsKeepThePartialFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("message");
    // An error in JSON is shown in the server's words. Any other body, such as a gateway's HTML
    // page, is replaced by a general message with the status.
    QTest::newRow("json error") << 404 << QByteArray(R"({"error":"Fayl topilmadi"})") << QByteArray("application/json")
                                << "Fayl topilmadi";
    QTest::newRow("html error") << 502 << QByteArray("<html>Bad gateway</html>") << QByteArray("text/html")
                                << "Yuklab olish xatosi (502)";
}

void TestDownload::refusalsKeepThePartialFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(QString, message);
    const QString path = dir_->filePath("Downloads/model.stl");
    keepPartial(content_.left(1000));
    server_->on("GET", kDownload, Reply::raw(status, body, type));
    CallbackLog log;
    const auto outcome = awaitTransfer(download(&log));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), status);
    QCOMPARE(outcome.failure->toString(), message);
    // The error body must not end up in the partial file. Unlike a 416, these refusals say nothing
    // against the kept bytes, so a later attempt can still continue from them.
    QCOMPARE(readFile(path + ".part"), content_.left(1000));
    QVERIFY(!QFileInfo::exists(path));
}

void TestDownload::namesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // Only the last part of the name counts, with both kinds of slash as separators on every
    // platform. If that part is empty or "..", the name is made from the file id: "fayl_f1".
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
    // Lists the folder above the download folder, where a name with one "../" would have landed.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Downloads"});
    // Exactly one file is expected, which also rules out a forgotten ".part".
    QCOMPARE(QDir(dir_->filePath("Downloads")).entryList(QDir::Files), QStringList{written});
}

void TestDownload::resetMidBodyKeepsWhatArrivedThenResumes()
{
    // The proxy sits between the client and server_, so the routes and the recorded requests are
    // still those of server_.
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
    // The cut comes after 100 * 1024 bytes towards the client, and the response head is part of
    // that count, so fewer bytes of the file than that can have arrived.
    QVERIFY(kept.size() > 0 && kept.size() < 100 * 1024);
    QCOMPARE(kept, content_.left(kept.size()));

    proxy.disarm();
    const auto second = awaitTransfer(download(&log));
    QVERIFY(second.ok());
    // The interrupted request was recorded too, hence last(). The offset comes from the size of
    // the partial file, since the exact point of the cut is not fixed.
    QCOMPARE(server_->requestsTo("GET", kDownload).last().header("Range"),
             "bytes=" + QByteArray::number(kept.size()) + '-');
    QCOMPARE(readFile(path), content_);
}

void TestDownload::downloadStartedAgainTheMomentItFailedGoesOn()
{
    // Pressed again as soon as the failure shows (or retried by a loop): the failed job
    // has let go of the partial file by the time its failure is told.
    FaultProxy proxy(server_->port());
    QVERIFY(Api::I().setBaseUrl(proxy.baseUrl()));
    proxy.cutEachConnectionAfter(FaultProxy::Direction::ToClient, 100 * 1024);
    CallbackLog log;
    QObject context;
    // A loop of its own instead of awaitTransfer(), because the second download has to start
    // inside the failure callback, before control returns to the event loop.
    QEventLoop loop;
    std::optional<Failure> firstFailure;
    testenv::Outcome<DownloadResult> second;
    download(&log).then(&context, [&](const DownloadResult &) { loop.quit(); }, [&](const Failure &failure) {
        firstFailure = failure;
        // The proxy stops cutting before the retry, so that a second failure could only come from
        // the client's own handling.
        proxy.disarm();
        download(&log).then(&context, [&](const DownloadResult &result) { second.value = result; loop.quit(); },
                            [&](const Failure &again) { second.failure = again; loop.quit(); });
    });
    // Ends the wait after 20 s if neither callback fires; second is then empty and the check below
    // reports "did not settle".
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(firstFailure);
    QCOMPARE(firstFailure->kind(), Failure::Kind::Network);
    QVERIFY2(second.ok(), second.failure ? qPrintable(second.failure->toString()) : "did not settle");
    QCOMPARE(readFile(dir_->filePath("Downloads/model.stl")), content_);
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
    // Port 0 lets the system pick a free one, which goes into the base URL below.
    QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
    connect(&slow, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = slow.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            // The head announces the full length but only 1000 bytes follow at once, so the client
            // has its head in time and then waits.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                          + QByteArray::number(content_.size()) + "\r\n\r\n" + content_.left(1000));
            // The pause of 400 ms is well over the 120 ms for the head, so a limit that also
            // covered the body would end the download here. The socket as context drops the timer
            // if the connection closes first.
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
    // The progress callback holds a bare pointer to page, so it may run only while page exists.
    // Passing page as the caller object ties the callback to its lifetime; a call after the delete
    // would use freed memory.
    Api::I().downloadFile("f1", "model.stl", page, [page, &calls](qint64 written, qint64 total) {
        page->progress.append({written, total});
        ++calls;
    }).then(&keeper, [&](const DownloadResult &r) { result = r; }, [](const Failure &) {});
    delete page; // the page closes before the first block
    // The download itself outlives its page: it runs to the end and hands the result to keeper,
    // which is still there.
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    QCOMPARE(calls, 0);
    QCOMPARE(readFile(result->file), content_);
}

void TestDownload::approvalPdfIsWrittenToTheTemporaryFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("given name") << "dizayn.pdf" << "dizayn.pdf";
    // An empty name is replaced by one made from the approval's id, 7. The same happens to "a/..",
    // whose last part is "..".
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
    // This is the system's temporary folder and not dir_, so cleanup() does not empty it and the
    // test removes the file itself.
    const QString expected = QDir(QDir::tempPath()).filePath(written);
    // A file of that name may be there from an earlier opening; it has to be overwritten, not
    // kept.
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
    // A 204 is a success by its status, but it brings no PDF, so it has to fail like the others.
    QTest::newRow("no content") << 204;
}

void TestDownload::approvalPdfRefusal()
{
    QFETCH(int, status);
    // A 204 has no body, so it is sent without the JSON error that the other statuses carry.
    server_->on("GET", "/approvals/7/pdf",
                status == 204 ? Reply::raw(204, {}, {}) : Reply::json(status, {{"error", "server matni"}}));
    const auto outcome = await(Api::I().approvalPdfDownload(7, QString()));
    QVERIFY(outcome.failure);
    QCOMPARE(outcome.failure->status(), status);
    // The server's text is not shown here; the message is the same for each refusal apart from the
    // status. downloadFile() differs, as it passes a JSON error on.
    QCOMPARE(outcome.failure->toString(), QStringLiteral("PDF olinmadi (%1)").arg(status));
}

QTEST_MAIN(TestDownload)
#include "test_download.moc"
