// Transfers against the stand-in lab server: partial files that must never splice two
// files, and uploads and downloads that go on after the program stops.

#include "api.h"
#include "fault_proxy.h"
#include "lab_fixture.h"
#include "line_proxy.h"
#include "screens/orders/new_order.h"
#include "screens/shell/unfinished_transfers.h"
#include "test_env.h"
#include "transfer_fixture.h"
#include "transfer/transfer_journal.h"
#include "transfer/upload_job.h"
#include "zorvel_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace transfertest;
using testenv::await;

namespace {

// A 64-bit constant, so sizes computed from it stay in qint64.
constexpr qint64 kMiB = 1024 * 1024;

// The entry of an order's file in the order's detail, by name.
QJsonObject fileEntry(qint64 orderId, const QString &name)
{
    // Goes through Api, so it needs a signed-in user who may see the order, and it uses whatever
    // base URL is set. Tests that put a proxy in between call it before they switch. A failed
    // request gives an empty object, the same as a name that is not found; with duplicate names
    // the first one wins.
    const auto detail = await(Api::I().transport().get(QStringLiteral("/orders/%1").arg(orderId)));
    for (const QJsonValue &f : detail.value.value_or(QJsonObject{}).value("files").toArray()) {
        if (f.toObject().value("orig_name").toString() == name)
            return f.toObject();
    }
    return {};
}

} // namespace

// One lab server serves the whole run, while the session, the folders and the journal are new for
// each test and data row. Orders and files on the server therefore pile up, and a test has to find
// its own by id or by a name no other uses. The end of the program is played by
// abandonTransfers(), its next start by restart(); the process and the signed-in session go on.
class TestTransferLab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sameNameFromTwoOrdersIsNeverSpliced_data();
    void sameNameFromTwoOrdersIsNeverSpliced();
    void uploadGoesOnAfterRestart();
    void changedFileIsNotResumed_data();
    void changedFileIsNotResumed();
    void anotherUsersUploadsAreNotResumed();
    void downloadGoesOnAfterRestart();
    void listGoesOnOrForgets();
    void newOrderGoesOutAfterRestart();
    void newOrderThatCannotGoOutOpensTheForm();
    void poorLineEndsByteExact();

private:
    void signIn(const QString &user, const QString &password);
    // Starts an upload of `path` to `order` and stops it, as the program's end would,
    // once the server holds its first chunk; the kept entry's key.
    QString uploadAndStopMidWay(const QString &path, qint64 order);
    // The program starts again: the kept transfers are read back from disk.
    void restart();
    // Sends a new order for `patient` with `paths` from the form and stops the program
    // once the last file's upload has begun.
    void sendOrderAndStopMidWay(const QString &patient, const QStringList &paths);
    // Counted in the server's database, past the Api that is under test.
    int ordersOf(const QString &patient) const;
    // The list of unfinished transfers as the start of the program shows it, over `window`.
    static QWidget *showList(QWidget &window, OrderFormOpener openForm = {});

    // Owned; lives from initTestCase() to cleanupTestCase().
    LabFixture *lab_ = nullptr;
    // Holds the files to send and, in "Downloads", the received ones. Renewed by init().
    QTemporaryDir *dir_ = nullptr;
    // The folder of the kept transfers. It must outlive restart(), which reads the same path
    // again.
    QTemporaryDir *journal_ = nullptr;
};

void TestTransferLab::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    lab_ = new LabFixture;
    // When this fails, Qt Test runs none of the test methods, so they can rely on lab_.
    QVERIFY(lab_->ok());
}

void TestTransferLab::cleanupTestCase()
{
    delete lab_;
    lab_ = nullptr;
}

void TestTransferLab::init()
{
    testenv::reset();
    QVERIFY(Api::I().setBaseUrl(lab_->server->baseUrl()));
    // A chunk's time-out of 600 s becomes 30 s.
    Api::I().setTimeScale(0.05);
    dir_ = new QTemporaryDir;
    journal_ = new QTemporaryDir;
    Api::I().setDownloadFolder(dir_->filePath("Downloads"));
    // Set before any transfer starts, so that entries are kept in this test's own folder and
    // nothing from an earlier test is listed.
    Api::I().setTransferFolder(journal_->path());
    signIn(demo::doctor, "doctor123");
}

void TestTransferLab::cleanup()
{
    // Comes before the folders are deleted: a transfer left running by a failed test would still
    // be working with files in them.
    Api::I().abandonTransfers();
    delete dir_;
    dir_ = nullptr;
    delete journal_;
    journal_ = nullptr;
}

void TestTransferLab::signIn(const QString &user, const QString &password)
{
    // A failing QVERIFY returns from this helper and not from its caller. The test is marked as
    // failed but runs on; the same holds for restart() and sendOrderAndStopMidWay().
    QVERIFY(await(Api::I().login(user, password)).ok());
    QVERIFY(await(Api::I().refreshMe()).ok());
}

void TestTransferLab::restart()
{
    // The journal is written asynchronously. Without this wait the folder could be read back
    // before the last entry has reached the disk.
    QVERIFY(await(Api::I().transferJournal().written()).ok());
    // Setting the folder again, even to the same path, is what makes Api load the entries from
    // disk.
    Api::I().setTransferFolder(journal_->path());
}

void TestTransferLab::sameNameFromTwoOrdersIsNeverSpliced_data()
{
    // False passes empty FileFacts to the download, so neither size nor digest is there to tell
    // the two files apart.
    QTest::addColumn<bool>("withFacts");
    QTest::newRow("the page knows size and digest") << true;
    QTest::newRow("nothing known beforehand") << false;
}

void TestTransferLab::sameNameFromTwoOrdersIsNeverSpliced()
{
    QFETCH(bool, withFacts);
    // Two orders of one doctor, each with its own "scan.zip" of the same size.
    const QString token = lab_->token(demo::doctor);
    const qint64 first = lab_->orderId("Z-1001");
    const qint64 second = lab_->orderId("Z-1003");
    // The server keeps the files of the first row, and fileEntry() returns the first match by
    // name. With one name for both rows, the second could pick up the first row's entry.
    const QString name = withFacts ? QStringLiteral("scan.zip") : QStringLiteral("scan2.zip");
    // Both are 614400 bytes long and differ in the seed, 11 and 12, so size alone cannot tell them
    // apart.
    const QByteArray a = pattern(600 * 1024, 11);
    const QByteArray b = pattern(600 * 1024, 12);
    QVERIFY(!lab_->upload(token, a, name, "doktor_fayl", first).isEmpty());
    QVERIFY(!lab_->upload(token, b, name, "doktor_fayl", second).isEmpty());
    const QJsonObject fileA = fileEntry(first, name);
    const QJsonObject fileB = fileEntry(second, name);
    QCOMPARE(fileA.value("sha256").toString(), sha256Hex(a));
    const FileFacts factsA = withFacts ? fileFactsOf(fileA) : FileFacts{};
    const FileFacts factsB = withFacts ? fileFactsOf(fileB) : FileFacts{};

    // The first order's file breaks off half-way and leaves "scan.zip.part".
    FaultProxy proxy(lab_->server->port());
    // Switched after the uploads and the lookups, so that the cut hits the download alone.
    QVERIFY(Api::I().setBaseUrl(proxy.baseUrl()));
    // The limit is about half of the 600 KiB file, so the transfer breaks with a usable piece on
    // disk.
    proxy.cutEachConnectionAfter(FaultProxy::Direction::ToClient, 300 * 1024);
    CallbackLog log;
    const auto broken = awaitTransfer(
        Api::I().downloadFile(fileA.value("id").toString(), name, &log, log.progressFn(), factsA));
    QVERIFY(broken.failure);
    // Both downloads lead to this one path, and so to one ".part" file, because they share the
    // name.
    const QString target = QDir(dir_->filePath("Downloads")).filePath(name);
    QVERIFY(QFileInfo(target + ".part").size() > 0);
    // The proxy stays in the path but lets the next transfers through whole.
    proxy.disarm();

    // The second order's file of the same name must not continue it.
    const auto other = awaitTransfer(
        Api::I().downloadFile(fileB.value("id").toString(), name, &log, log.progressFn(), factsB));
    QVERIFY2(other.ok(), qPrintable(other.failure ? other.failure->toString() : QString()));
    // Size would not reveal a splice: 300 KiB of the first file and the last 300 KiB of the second
    // also make 600 KiB. Hence the comparison of all bytes.
    QCOMPARE(readFile(target), b);

    // The target now holds the other order's file of equal size, which must not pass for this one.
    const auto again = awaitTransfer(
        Api::I().downloadFile(fileA.value("id").toString(), name, &log, log.progressFn(), factsA));
    QVERIFY(again.ok());
    QCOMPARE(readFile(target), a);
}

// Progress is the sign that the server has taken something. The callback then queues the stop, and
// the event loop inside qWaitFor() carries it out. The entry remains in the journal for the caller
// to resume after restart(). The file must be longer than one chunk, or nothing would be left to
// send.
QString TestTransferLab::uploadAndStopMidWay(const QString &path, qint64 order)
{
    CallbackLog log;
    bool stopped = false;
    Api::I().uploadFile(path, "doktor_fayl", &log, [&](qint64, qint64) {
        // Not from inside the job's own call: the program ends "later".
        QTimer::singleShot(0, [&] {
            // Progress may be reported again before the queued call runs; the flag lets the first
            // one stop the transfers and makes the others do nothing.
            if (!stopped) {
                stopped = true;
                Api::I().abandonTransfers();
            }
        });
    }, log.statusFn(), order).then(&log, [](const QString &) {}, [](const Failure &) {});
    // An empty key stands for failure, here after 30 s without progress and below when no entry
    // matches. Callers must check it before they go on.
    if (!QTest::qWaitFor([&] { return stopped; }, 30000))
        return {};
    for (const UploadEntry &entry : Api::I().unfinishedUploads()) {
        // Matched by path, since uploads stopped earlier in the same test may be listed too.
        if (entry.path == path)
            return entry.key;
    }
    return {};
}

void TestTransferLab::uploadGoesOnAfterRestart()
{
    const qint64 order = lab_->orderId("Z-1001");
    // One full chunk and 300 KiB more: the chunk is on the server when the upload stops, and the
    // 300 KiB are left for the resumed one.
    const QByteArray content = pattern(UploadJob::kChunkSize + 300 * 1024, 21);
    const QString path = dir_->filePath("katta KT.zip");
    writeFile(path, content);
    const QString key = uploadAndStopMidWay(path, order);
    QVERIFY(!key.isEmpty());

    restart();
    const QList<UploadEntry> kept = Api::I().unfinishedUploads();
    // What follows was read from disk by restart(), so these checks cover the stored form of the
    // entry.
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().path, path);
    QCOMPARE(kept.first().size, content.size());
    QCOMPARE(kept.first().sha256, sha256Hex(content));
    QCOMPARE(kept.first().orderId, std::optional<qint64>(order));
    QCOMPARE(kept.first().kind, QStringLiteral("doktor_fayl"));

    CallbackLog log;
    const auto outcome = awaitTransfer(Api::I().resumeUpload(key, &log, log.progressFn(), log.statusFn()), 60000);
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
    // Asked the server first, and sent only the rest.
    QCOMPARE(log.progress.first(), qMakePair(UploadJob::kChunkSize, qint64(content.size())));
    // Progress counts the whole file, not just the part sent after the restart.
    QCOMPARE(log.progress.last(), qMakePair(qint64(content.size()), qint64(content.size())));
    const LabServer::StoredFile stored = lab_->server->storedFile(*outcome.value);
    QVERIFY(stored.complete);
    QCOMPARE(stored.sha256, sha256Hex(content));
    QCOMPARE(readFile(stored.path), content);
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
    // Shows that the finished entry is gone from the disk as well as from memory.
    restart();
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
}

void TestTransferLab::changedFileIsNotResumed_data()
{
    // "message" is the beginning of the expected failure text and stays empty where the upload
    // resumes.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("resumes");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted") << "delete" << false << "Fayl topilmadi";
    QTest::newRow("other contents") << "rewrite" << false << "Fayl o'zgargan";
    QTest::newRow("longer") << "append" << false << "Fayl o'zgargan";
    // Same bytes with another modification time: a new time alone must not stop the upload.
    QTest::newRow("only touched") << "touch" << true << "";
}

void TestTransferLab::changedFileIsNotResumed()
{
    QFETCH(QString, change);
    QFETCH(bool, resumes);
    QFETCH(QString, message);
    const qint64 order = lab_->orderId("Z-1003");
    const QByteArray content = pattern(UploadJob::kChunkSize + 1000, 31);
    const QString path = dir_->filePath("skan.zip");
    writeFile(path, content);
    const QString key = uploadAndStopMidWay(path, order);
    QVERIFY(!key.isEmpty());
    restart();

    if (change == "delete") {
        QVERIFY(QFile::remove(path));
    } else if (change == "rewrite") {
        // The length stays the same and the seed goes from 31 to 32, so a check of size alone
        // would miss this change.
        writeFile(path, pattern(content.size(), 32));
    } else if (change == "append") {
        // The old content is still there in full as the beginning; one extra byte has to be
        // enough.
        writeFile(path, content + "x");
    }
    // Whatever else changed, the time did.
    QFile file(path);
    // A deleted file must stay deleted, and opening it with ReadWrite would create it again,
    // empty.
    if (file.exists()) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A whole hour back, so that the difference shows even where file times are coarse.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    CallbackLog log;
    const auto outcome = awaitTransfer(Api::I().resumeUpload(key, &log, log.progressFn(), log.statusFn()), 60000);
    if (resumes) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
        QCOMPARE(readFile(lab_->server->storedFile(*outcome.value).path), content);
    } else {
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), Failure::Kind::File);
        // Compared by its beginning, so details may follow the message.
        QVERIFY2(outcome.failure->toString().startsWith(message), qPrintable(outcome.failure->toString()));
    }
    // Either way the entry is gone: finished, or reported and dropped.
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
}

void TestTransferLab::anotherUsersUploadsAreNotResumed()
{
    const QByteArray content = pattern(UploadJob::kChunkSize + 1000, 41);
    const QString path = dir_->filePath("skan.zip");
    writeFile(path, content);
    const QString key = uploadAndStopMidWay(path, lab_->orderId("Z-1001"));
    QVERIFY(!key.isEmpty());
    restart();

    // The journal folder stays the same while the user changes, so what hides the entry is its
    // owner and not a missing file.
    QVERIFY(await(Api::I().logout()).ok());
    signIn(demo::doctor2, "doctor123");
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
    CallbackLog log;
    // Knowing the key is not enough: resuming has to check the user too.
    const auto outcome = awaitTransfer(Api::I().resumeUpload(key, &log, log.progressFn(), log.statusFn()));
    QVERIFY(outcome.failure);
    Api::I().cancelUnfinished(key); // not theirs to cancel either
    // No status was reported, so the attempt was refused without any visible work on the upload.
    QVERIFY(log.statuses.isEmpty());

    QVERIFY(await(Api::I().logout()).ok());
    signIn(demo::doctor, "doctor123");
    // The entry has outlived the other user's attempts to resume and to cancel it, and two
    // sign-outs.
    QCOMPARE(Api::I().unfinishedUploads().size(), 1);
    Api::I().cancelUnfinished(key);
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
}

void TestTransferLab::downloadGoesOnAfterRestart()
{
    const qint64 order = lab_->orderId("Z-1001");
    const QByteArray content = pattern(2 * kMiB, 51);
    QVERIFY(!lab_->upload(lab_->token(demo::doctor), content, "natija.stl", "doktor_fayl", order, kMiB).isEmpty());
    // Read before the proxy comes in, while the line is still whole.
    const QJsonObject file = fileEntry(order, "natija.stl");

    FaultProxy proxy(lab_->server->port());
    QVERIFY(Api::I().setBaseUrl(proxy.baseUrl()));
    // Half of the 2 MiB file, which leaves a partial file to go on from.
    proxy.cutEachConnectionAfter(FaultProxy::Direction::ToClient, kMiB);
    CallbackLog log;
    QVERIFY(awaitTransfer(Api::I().downloadFile(file.value("id").toString(), "natija.stl", &log, log.progressFn(),
                                                fileFactsOf(file)))
                .failure);
    proxy.disarm();
    const QString partial = dir_->filePath("Downloads/natija.stl.part");
    // Measured before the restart, as the mark that the resumed download has to begin beyond.
    const qint64 kept = QFileInfo(partial).size();
    QVERIFY(kept > 0);

    restart();
    const QList<DownloadEntry> unfinished = Api::I().unfinishedDownloads();
    QCOMPARE(unfinished.size(), 1);
    QCOMPARE(unfinished.first().partial, partial);
    QCOMPARE(unfinished.first().size, content.size());
    // A log of its own: the first one already holds the progress of the broken attempt, and the
    // check below needs the first report after the restart.
    CallbackLog resumed;
    const auto outcome = awaitTransfer(Api::I().resumeDownload(unfinished.first().key, &resumed, resumed.progressFn()));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failure ? outcome.failure->toString() : QString()));
    QVERIFY(resumed.progress.first().first > kept); // went on from the partial file
    QCOMPARE(readFile(outcome.value->file), content);
    QVERIFY(Api::I().unfinishedDownloads().isEmpty());
}

void TestTransferLab::listGoesOnOrForgets()
{
    const qint64 order = lab_->orderId("Z-1001");
    // Both files are longer than a chunk, so both uploads can be caught half-way.
    const QByteArray first = pattern(UploadJob::kChunkSize + 2000, 61);
    const QByteArray second = pattern(UploadJob::kChunkSize + 3000, 62);
    const QString firstPath = dir_->filePath("KT arxivi.zip");
    const QString secondPath = dir_->filePath("model.stl");
    writeFile(firstPath, first);
    writeFile(secondPath, second);
    QVERIFY(!uploadAndStopMidWay(firstPath, order).isEmpty());
    // The second upload is started and stopped while the first is already kept, which leaves two
    // entries for two orders.
    const QString secondKey = uploadAndStopMidWay(secondPath, lab_->orderId("Z-1003"));
    QVERIFY(!secondKey.isEmpty());
    restart();

    // The start of the program, signed in: the list comes up by itself.
    QWidget window;
    QWidget *dialog = showList(window);
    QVERIFY(dialog);
    QVERIFY(testenv::showsText(dialog, "Tugallanmagan yuklashlar"));
    QVERIFY(testenv::showsText(dialog, "KT arxivi.zip"));
    QVERIFY(testenv::showsText(dialog, QStringLiteral("Buyurtma #%1").arg(order)));
    // Saves a picture of the dialog when the variable names a folder; the result of save() does
    // not affect the test.
    if (const QString shots = qEnvironmentVariable("ZORVEL_SHOTS"); !shots.isEmpty())
        dialog->grab().save(QDir(shots).filePath("unfinished_transfers.png"));

    // The accessible name carries the file's name, which tells this row's button from the same
    // button in the other row.
    QAbstractButton *goOn = testenv::buttonNamed(dialog, "Davom ettirish: KT arxivi.zip");
    QVERIFY(goOn);
    goOn->click();
    QVERIFY(QTest::qWaitFor([&] { return testenv::showsText(dialog, "Fayl yuklandi"); }, 60000));
    QAbstractButton *forget = testenv::buttonNamed(dialog, "Bekor qilish: model.stl");
    QVERIFY(forget);
    forget->click();
    // Checked without waiting, so the row has to change while the click is being handled.
    QVERIFY(testenv::showsText(dialog, "Bekor qilindi"));
    // Empty for two reasons: one upload was finished, the other was cancelled.
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
    const QList<LabServer::StoredFile> files = lab_->server->orderFiles(order);
    const auto stored = std::find_if(files.begin(), files.end(), [](const auto &f) { return f.name == "KT arxivi.zip"; });
    QVERIFY(stored != files.end() && stored->complete);
    QCOMPARE(readFile(stored->path), first);

    // Nothing kept: nothing comes up.
    testenv::button(dialog, "Yopish")->click();
    // The old dialog has to be gone first, or the last check would find it and take it for a new
    // one.
    QVERIFY(QTest::qWaitFor([] { return !testenv::activeDialog(); }, 2000));
    showUnfinishedTransfers(&window, {});
    QVERIFY(!testenv::activeDialog());
}

void TestTransferLab::sendOrderAndStopMidWay(const QString &patient, const QStringList &paths)
{
    // On the heap, so that it can be deleted at the moment where the program is meant to end.
    auto *form = new NewOrderScreen;
    form->resize(700, 800);
    form->show();
    NewOrderForm entered;
    entered.patientName = patient;
    entered.note = "qayta ishga tushirishdan keyin";
    // Fills the form in one call; the click below then sends it the way a user would.
    form->restore(entered, paths, {});
    testenv::button(form, "Buyurtma yuborish")->click();
    // `paths` must not be empty. An entry for the last path shows that sending has got as far as
    // that file.
    const QString last = paths.last();
    QVERIFY(QTest::qWaitFor([&] {
        const QList<UploadEntry> kept = Api::I().unfinishedUploads();
        return std::any_of(kept.begin(), kept.end(), [&](const UploadEntry &e) { return e.path == last; });
    }, 30000));
    // The order matters: stop the transfers, then take the form away, then read the journal back.
    // The order is left unsent on disk.
    Api::I().abandonTransfers();
    delete form; // the program has ended
    restart();
}

// Returns the dialog, or null when none came up. It is looked up right after the call, so the list
// must open without waiting for the event loop and without blocking. `window` has to outlive the
// dialog.
QWidget *TestTransferLab::showList(QWidget &window, OrderFormOpener openForm)
{
    window.resize(900, 700);
    window.show();
    showUnfinishedTransfers(&window, std::move(openForm));
    return testenv::activeDialog();
}

int TestTransferLab::ordersOf(const QString &patient) const
{
    // The name is bound as a parameter, so quotes in it do no harm to the query. The count is 0
    // when there is no such order.
    return lab_->server->queryValue("SELECT COUNT(*) FROM orders WHERE patient_name = ?", {patient}).toInt();
}

void TestTransferLab::newOrderGoesOutAfterRestart()
{
    const QString small = dir_->filePath("model.stl");
    const QString big = dir_->filePath("katta KT.zip");
    writeFile(small, pattern(40 * 1024, 91));
    // Longer than a chunk, so this upload is still under way when the program stops.
    writeFile(big, pattern(UploadJob::kChunkSize + 5000, 92));
    sendOrderAndStopMidWay("Qayta Bemor", {small, big});
    // The order must not exist on the server while its files are still on the way.
    QCOMPARE(ordersOf("Qayta Bemor"), 0);

    QWidget window;
    QWidget *dialog = showList(window);
    QVERIFY(dialog);
    // One row for the order; its file is not a row of its own.
    QVERIFY(testenv::showsText(dialog, "Yangi buyurtma: Qayta Bemor"));
    // A second button for the same file would let the user resume it apart from its order.
    QVERIFY(!testenv::buttonNamed(dialog, "Davom ettirish: katta KT.zip"));
    testenv::buttonNamed(dialog, "Davom ettirish: Yangi buyurtma: Qayta Bemor")->click();
    QVERIFY(QTest::qWaitFor([&] { return testenv::showsText(dialog, "Buyurtma yuborildi: Z-"); }, 60000));
    // Exactly one: going on after the restart must not create the order twice.
    QCOMPARE(ordersOf("Qayta Bemor"), 1);
    // The server gives out the number, so the test has to ask for it by the patient's name.
    const QString orderNo = lab_->server->queryValue("SELECT order_no FROM orders WHERE patient_name = ?", {"Qayta Bemor"}).toString();
    const QList<LabServer::StoredFile> files = lab_->server->orderFiles(lab_->orderId(orderNo));
    // Both files belong to the order, the one stopped half-way as well as the small one before it.
    QCOMPARE(files.size(), 2);
    QVERIFY(std::all_of(files.begin(), files.end(), [](const auto &f) { return f.complete; }));
    QVERIFY(Api::I().unfinishedOrders().isEmpty());
    QVERIFY(Api::I().unfinishedUploads().isEmpty());
    testenv::button(dialog, "Yopish")->click();
    QVERIFY(QTest::qWaitFor([] { return !testenv::activeDialog(); }, 2000));
}

void TestTransferLab::newOrderThatCannotGoOutOpensTheForm()
{
    const QString big = dir_->filePath("katta KT.zip");
    const QString later = dir_->filePath("keyingi.stl");
    writeFile(big, pattern(UploadJob::kChunkSize + 5000, 93));
    writeFile(later, pattern(1000, 94));
    sendOrderAndStopMidWay("Ochiq Bemor", {big});
    // Changed while the program was off: it cannot be the file the order was sent with.
    writeFile(big, pattern(UploadJob::kChunkSize + 5000, 95));

    // Stays empty until the callback runs, so it also tells whether the form was asked for at all.
    std::optional<NewOrderForm> opened;
    QStringList openedPaths;
    QString message;
    QWidget window;
    // Takes the place of the code that would open the form, and keeps what it is given for the
    // second half of the test.
    QWidget *dialog = showList(window, [&](const NewOrderForm &form, const QStringList &paths, const QString &text) {
        opened = form;
        openedPaths = paths;
        message = text;
    });
    QVERIFY(dialog);
    testenv::buttonNamed(dialog, "Davom ettirish: Yangi buyurtma: Ochiq Bemor")->click();
    // The new content has the old length and another seed, 95 for 93, so the change has to be
    // found in the bytes or the time.
    QVERIFY(QTest::qWaitFor([&] { return testenv::showsText(dialog, "Buyurtma yuborilmadi: Fayl o'zgargan"); }, 60000));
    QCOMPARE(ordersOf("Ochiq Bemor"), 0);
    QAbstractButton *open = testenv::buttonNamed(dialog, "Formani ochish: Yangi buyurtma: Ochiq Bemor");
    // Looked up after the failure and checked for visibility, since the user needs this way out
    // once the order could not be sent.
    QVERIFY(open && open->isVisible());
    open->click();
    QVERIFY(opened);
    QCOMPARE(opened->patientName, "Ochiq Bemor");
    QCOMPARE(opened->note, "qayta ishga tushirishdan keyin");
    // The path comes back although the file has changed; the user decides whether to send it as it
    // is now.
    QCOMPARE(openedPaths, QStringList{big});
    QVERIFY(message.contains("yuborilmagan"));
    // The form holds it now: nothing is kept to come up again.
    QVERIFY(Api::I().unfinishedOrders().isEmpty());
    // Nobody clicks "Yopish" here: opening the form has to close the list by itself.
    QVERIFY(QTest::qWaitFor([] { return !testenv::activeDialog(); }, 2000));

    // Filled in again, the form sends it as the user would.
    NewOrderScreen form;
    form.resize(700, 800);
    form.show();
    form.restore(*opened, openedPaths, message);
    QCOMPARE(form.form().patientName, "Ochiq Bemor");
    // The reason given by the list shows up in the restored form as its error.
    QCOMPARE(form.errorText(), message);
    testenv::button(&form, "Buyurtma yuborish")->click();
    // The changed file goes out now, because the form starts a new sending and does not continue
    // the old upload.
    QVERIFY(QTest::qWaitFor([&] { return ordersOf("Ochiq Bemor") == 1; }, 60000));
}

void TestTransferLab::poorLineEndsByteExact()
{
    // Latency, a cap, a stall longer than a chunk's time-out, a half-close and a reset
    // each way; the user starts a failed transfer again, as they would.
    const qint64 order = lab_->orderId("Z-1003");
    // 1024 KiB, more than the largest fault offset below, so the file's own bytes carry the line
    // past all three faults.
    const QByteArray content = pattern(kMiB, 81);
    const QString path = dir_->filePath("sekin liniya.zip");
    writeFile(path, content);
    // Replaces the 0.05 from init(), which sets it again for the next test.
    Api::I().setTimeScale(0.001); // a chunk's 600 s become 0.6 s
    using D = LineProxy::Direction;
    using F = LineProxy::Fault;
    LineProxy line(lab_->server->port());
    QVERIFY(Api::I().setBaseUrl(line.baseUrl()));
    for (const D d : {D::ToServer, D::ToClient}) {
        line.setLatency(d, std::chrono::milliseconds(15));
        line.setBandwidth(d, 4 * kMiB);
        // 1000 ms against a time-out of 600 ms, so a stall outlasts the wait for a chunk and does
        // not pass as mere slowness.
        line.setStallLength(std::chrono::milliseconds(1000));
        // The three faults lie 250 KiB apart, at 300, 550 and 800 KiB, which leaves room for data
        // to get through between them.
        line.schedule(d, F::Stall, {300 * 1024});
        line.schedule(d, F::HalfClose, {550 * 1024});
        line.schedule(d, F::Reset, {800 * 1024});
    }

    CallbackLog log;
    std::optional<testenv::Outcome<QString>> up;
    // Stops at the first success or after ten tries. The body runs at least once, so `up` holds an
    // outcome afterwards, and after a failure it is the last one.
    for (int attempt = 0; attempt < 10 && !(up && up->ok()); ++attempt)
        up = awaitTransfer(Api::I().uploadFile(path, "doktor_fayl", &log, log.progressFn(), log.statusFn(), order), 30000);
    QVERIFY2(up->ok(), qPrintable(up->failure ? up->failure->toString() : QString()));
    QCOMPARE(readFile(lab_->server->storedFile(*up->value).path), content);
    // At least one break was met by the job's own retry, with a message to the user.
    QVERIFY(log.statuses.contains("Tarmoq uzildi - qayta urinilmoqda..."));

    // The file's facts as the order page would have them, read past the line.
    const LabServer::StoredFile stored = lab_->server->storedFile(*up->value);
    const FileFacts facts{stored.size, stored.sha256};
    std::optional<testenv::Outcome<DownloadResult>> down;
    // Counted outside the loop because the number itself is checked at the end.
    int attempts = 0;
    while (attempts < 10 && !(down && down->ok())) {
        ++attempts;
        down = awaitTransfer(Api::I().downloadFile(stored.id, "sekin liniya.zip", &log, log.progressFn(), facts), 30000);
    }
    QVERIFY2(down->ok(), qPrintable(down->failure ? down->failure->toString() : QString()));
    QCOMPARE(readFile(down->value->file), content);
    // A fault that meets a request before any answer is absorbed by Qt's own resend;
    // the others each broke an attempt, which went on from the partial file.
    QVERIFY(attempts >= 2);
    // Each kind is scheduled once in each direction, which makes two. Without this check the test
    // would also pass on a line where the faults did not happen.
    for (const F f : {F::Stall, F::HalfClose, F::Reset})
        QCOMPARE(line.faultsMade(f), 2);
}

// Makes the QApplication that the widgets need and runs the private slots. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTransferLab)
#include "test_transfer_lab.moc"
