/*
 * Checks the decisions of the transfer code that need neither a network nor an event loop: texts
 * for sizes, names reduced to one component, resuming of partial files, JSON records, and the
 * reading of answer heads and bodies. Most tests are tables: a slot ending in _data fills named
 * rows, and Qt Test runs the slot of the same name once per row, which fetches the columns by name
 * and compares one result. The remaining slots walk a value through a fixed series of steps. The
 * tests share no state, so their order does not matter.
 */
#include "transfer/download_job.h"
#include "transfer/transfer.h"
#include "transfer/transfer_journal.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>

// Qt Test keeps table cells as QVariant, so a type of our own needs this declaration before it can
// be a column. FileCheck has none, which is why its table stores the value as an int.
Q_DECLARE_METATYPE(DownloadEntry)
Q_DECLARE_METATYPE(TransferOwner)
Q_DECLARE_METATYPE(BodyPlan::Kind)

class TestTransferState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteCounts_data();
    void byteCounts();
    void lastPathComponentStaysInside_data();
    void lastPathComponentStaysInside();
    void uploadRules();
    void downloadRules();
    void contentRanges_data();
    void contentRanges();
    void partialBelongs_data();
    void partialBelongs();
    void uploadFileCheck_data();
    void uploadFileCheck();
    void entriesSurviveTheirJson();
    void fileFacts_data();
    void fileFacts();
    void downloadBodyPlan_data();
    void downloadBodyPlan();
    void uploadAnswers_data();
    void uploadAnswers();
    void downloadAnswers();
};

void TestTransferState::byteCounts_data()
{
    // The type streamed into a row must be the column's own type, hence the qint64(...) casts: a
    // bare 0 would be an int, which Qt Test rejects when the row is built. A string literal is
    // accepted for a QString column, but a QByteArray column needs the explicit constructor.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    // 1535 / 1024 is 1.499, so it rounds down to 1; one byte more is exactly 1.5 and rounds up to
    // 2.
    QTest::newRow("just below a half") << qint64(1535) << "1 KB";
    QTest::newRow("a half rounds up") << qint64(1536) << "2 KB";
    // The unit is chosen from the byte count before rounding. 1048575 is still below a megabyte,
    // so it stays in KB and rounds to 1024 KB instead of turning into 1.0 MB.
    QTest::newRow("just below a megabyte") << qint64(1048575) << "1024 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
    QTest::newRow("one and a half megabytes") << qint64(1572864) << "1.5 MB";
    // 1310720 / 1048576 is exactly 1.25. Rounding a half to the even digit would give 1.2, so this
    // row pins down that halves go up.
    QTest::newRow("a quarter rounds up") << qint64(1310720) << "1.3 MB";
    QTest::newRow("just below a gigabyte") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("one gigabyte") << qint64(1073741824) << "1.0 GB";
    QTest::newRow("a quarter gigabyte rounds up") << qint64(1342177280) << "1.3 GB";
    // GB is the largest unit: 5,000,000,000,000 / 1073741824 is 4656.6, and the number simply
    // grows.
    QTest::newRow("many gigabytes") << qint64(5'000'000'000'000) << "4656.6 GB";
}

void TestTransferState::byteCounts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(fmtBytes(bytes), text);
}

// Whatever path a name carries, at most its last component may be left, and an empty result means
// that no usable name remains. Both kinds of slash separate on every platform, so a Windows path
// is also cut when the test runs on Unix.
void TestTransferState::lastPathComponentStaysInside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("component");
    QTest::newRow("plain") << "skan.stl" << "skan.stl";
    QTest::newRow("spaces and dots kept") << "bemor 1.v2.stl" << "bemor 1.v2.stl";
    QTest::newRow("unix folders") << "a/b/c.stl" << "c.stl";
    QTest::newRow("climbing out") << "../../.ssh/authorized_keys" << "authorized_keys";
    QTest::newRow("absolute") << "/etc/passwd" << "passwd";
    QTest::newRow("windows folders") << "..\\..\\Windows\\win.ini" << "win.ini";
    // There is no slash here, so the colon has to count as a separator too; otherwise the drive
    // prefix would stay in the name.
    QTest::newRow("drive") << "C:evil.exe" << "evil.exe";
    QTest::newRow("mixed") << "a\\b/../c.pdf" << "c.pdf";
    QTest::newRow("only dots") << ".." << "";
    // The last component is the two dots themselves. The answer is empty and does not fall back to
    // the folder before them.
    QTest::newRow("ends in dots") << "a/.." << "";
    QTest::newRow("single dot") << "." << "";
    // Nothing follows the last slash, so the result is empty rather than "b".
    QTest::newRow("folder only") << "a/b/" << "";
    QTest::newRow("blank") << "  " << "";
    QTest::newRow("empty") << "" << "";
}

void TestTransferState::lastPathComponentStaysInside()
{
    QFETCH(QString, name);
    QFETCH(QString, component);
    QCOMPARE(lastPathComponent(name), component);
}

// Follows one TransferState through a whole upload; each step builds on what the step before it
// left behind.
void TestTransferState::uploadRules()
{
    TransferState state;
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QString());
    QVERIFY(!state.busy);

    // Stands for the remains of an earlier transfer. Starting an upload has to take the bar back
    // to 0, or it would open at 70 percent.
    state.progress = 0.7;
    state.uploadStarted();
    QVERIFY(state.busy);
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QStringLiteral("Tayyorlanmoqda..."));

    state.onUploadStatus(QStringLiteral("Fayl tekshirilmoqda (sha256)..."));
    QCOMPARE(state.label, QStringLiteral("Fayl tekshirilmoqda (sha256)..."));

    // 1572864 of 3145728 bytes is exactly one half, and both counts go through the same rounding
    // as fmtBytes, giving 1.5 MB and 3.0 MB.
    state.onUploadProgress(1572864, 3145728);
    QCOMPARE(state.progress, 0.5);
    QCOMPARE(state.label, QStringLiteral("Yuklanmoqda: 1.5 MB / 3.0 MB"));
    QVERIFY(state.busy);

    // Finishing clears busy but leaves the label, so the last progress text stays readable
    // afterwards.
    state.finished();
    QVERIFY(!state.busy);
    QCOMPARE(state.label, QStringLiteral("Yuklanmoqda: 1.5 MB / 3.0 MB"));
}

// The download counterpart of uploadRules. The difference lies in the start: downloadStarted
// resets the progress but leaves the label alone, whereas uploadStarted replaces it.
void TestTransferState::downloadRules()
{
    TransferState state;
    state.label = QStringLiteral("oldingi");
    state.progress = 1;
    state.downloadStarted();
    QVERIFY(state.busy);
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QStringLiteral("oldingi")); // kept

    // With a total of 0 there is nothing to divide by, so progress stays at 0 while the label
    // still shows the bytes that arrived.
    state.onDownloadProgress(512, 0); // the server gave no length
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QStringLiteral("512 B / 0 B"));

    // Progress is taken from the byte counts and not from the rounded texts: 1536 / 6144 is 0.25,
    // although the label reads 2 KB of 6 KB.
    state.onDownloadProgress(1536, 6144);
    QCOMPARE(state.progress, 0.25);
    QCOMPARE(state.label, QStringLiteral("2 KB / 6 KB"));

    state.finished();
    QVERIFY(!state.busy);
}

void TestTransferState::contentRanges_data()
{
    QTest::addColumn<QByteArray>("header");
    // `held` is how many bytes are already on disk, `known` the full size or -1, and `length` the
    // size of the answer's body or -1. Range positions are inclusive, so 1000-1999 means 1000
    // bytes.
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("known");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("continues");
    QTest::newRow("continues") << QByteArray("bytes 1000-1999/2000") << qint64(1000) << qint64(2000) << qint64(1000) << true;
    // A value of -1 cannot contradict the header, so the start matching `held` is enough here.
    QTest::newRow("size not known") << QByteArray("bytes 1000-1999/2000") << qint64(1000) << qint64(-1) << qint64(-1) << true;
    QTest::newRow("spaces and case") << QByteArray(" Bytes 5-9/10 ") << qint64(5) << qint64(10) << qint64(5) << true;
    // The header agrees with itself and with the size, but it starts at 0 while 1000 bytes are
    // held. Appending this body would duplicate the beginning of the file.
    QTest::newRow("starts at zero") << QByteArray("bytes 0-1999/2000") << qint64(1000) << qint64(2000) << qint64(2000) << false;
    QTest::newRow("starts later") << QByteArray("bytes 1500-1999/2000") << qint64(1000) << qint64(2000) << qint64(500) << false;
    QTest::newRow("another total") << QByteArray("bytes 1000-2999/3000") << qint64(1000) << qint64(2000) << qint64(2000) << false;
    // Start and total are right, but the range ends at 1499 and the file at 1999, so the file
    // would still be incomplete after appending.
    QTest::newRow("stops short of the end") << QByteArray("bytes 1000-1499/2000") << qint64(1000) << qint64(2000) << qint64(500) << false;
    QTest::newRow("body of another length") << QByteArray("bytes 1000-1999/2000") << qint64(1000) << qint64(2000) << qint64(900) << false;
    // HTTP allows `*` for a total the server does not know. It is refused all the same, since the
    // size cannot be compared.
    QTest::newRow("unknown total") << QByteArray("bytes 1000-1999/*") << qint64(1000) << qint64(2000) << qint64(1000) << false;
    QTest::newRow("missing") << QByteArray() << qint64(1000) << qint64(2000) << qint64(1000) << false;
    QTest::newRow("request form") << QByteArray("bytes=1000-") << qint64(1000) << qint64(2000) << qint64(1000) << false;
    QTest::newRow("last before first") << QByteArray("bytes 1999-1000/2000") << qint64(1000) << qint64(2000) << qint64(1000) << false;
    // The last valid position of 2000 bytes is 1999. The length of 1001 fits the range 1000-2000,
    // so only the total shows that the header is wrong.
    QTest::newRow("past the total") << QByteArray("bytes 1000-2000/2000") << qint64(1000) << qint64(2000) << qint64(1001) << false;
}

void TestTransferState::contentRanges()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, held);
    QFETCH(qint64, known);
    QFETCH(qint64, length);
    QFETCH(bool, continues);
    const std::optional<ContentRange> range = parseContentRange(header);
    // Parsing and comparing are judged together: a row expecting false passes whether the header
    // could not be parsed or was parsed and did not fit.
    QCOMPARE(range.has_value() && rangeContinues(*range, held, known, length), continues);
}

void TestTransferState::partialBelongs_data()
{
    const TransferOwner me{"ali", "https://lab/api/v1"};
    // The record the rows are measured against: file f1 of user ali, 5000 bytes long, digest "ab".
    const DownloadEntry entry{"download-x", me, "f1", "scan.zip", "/d/scan.zip.part", 5000, "ab"};
    QTest::addColumn<DownloadEntry>("recorded");
    QTest::addColumn<TransferOwner>("owner");
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<qint64>("partial");
    QTest::addColumn<bool>("belongs");
    QTest::newRow("same file") << entry << me << "f1" << qint64(5000) << "ab" << qint64(100) << true;
    // A size of -1 and an empty digest mean that the caller does not know them. The unknown values
    // are not held against the partial file; owner and file id still have to match.
    QTest::newRow("nothing known by the caller") << entry << me << "f1" << qint64(-1) << "" << qint64(100) << true;
    QTest::newRow("another file id") << entry << me << "f2" << qint64(5000) << "ab" << qint64(100) << false;
    // The digest is left blank so that the size alone decides; the next row does the reverse with
    // a size of -1.
    QTest::newRow("another size") << entry << me << "f1" << qint64(4000) << "" << qint64(100) << false;
    QTest::newRow("another digest") << entry << me << "f1" << qint64(-1) << "cd" << qint64(100) << false;
    QTest::newRow("another user") << entry << TransferOwner{"vali", me.server} << "f1" << qint64(-1) << "" << qint64(100) << false;
    QTest::newRow("another server") << entry << TransferOwner{"ali", "https://x"} << "f1" << qint64(-1) << "" << qint64(100) << false;
    // The caller gives no size, so the limit comes from the record: 5001 bytes cannot be the
    // beginning of a 5000-byte file.
    QTest::newRow("longer than the file") << entry << me << "f1" << qint64(-1) << "" << qint64(5001) << false;
}

void TestTransferState::partialBelongs()
{
    QFETCH(DownloadEntry, recorded);
    QFETCH(TransferOwner, owner);
    QFETCH(QString, fileId);
    QFETCH(qint64, size);
    QFETCH(QString, sha);
    QFETCH(qint64, partial);
    QFETCH(bool, belongs);
    QCOMPARE(partialBelongsTo(recorded, owner, fileId, size, sha, partial), belongs);
}

void TestTransferState::uploadFileCheck_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("modified");
    QTest::addColumn<int>("check");
    QTest::newRow("as recorded") << true << qint64(100) << qint64(7) << int(FileCheck::Unchanged);
    // A changed time alone does not prove changed contents, so the verdict asks for the digest
    // instead of giving the file up. A changed size gets the same verdict.
    QTest::newRow("other time") << true << qint64(100) << qint64(8) << int(FileCheck::NeedsDigest);
    QTest::newRow("other size") << true << qint64(101) << qint64(7) << int(FileCheck::NeedsDigest);
    QTest::newRow("gone") << false << qint64(0) << qint64(0) << int(FileCheck::Missing);
}

void TestTransferState::uploadFileCheck()
{
    QFETCH(bool, exists);
    QFETCH(qint64, size);
    QFETCH(qint64, modified);
    QFETCH(int, check);
    // Size and modification time are the only fields filled in, so the verdict cannot hang on the
    // rest of the entry.
    UploadEntry entry;
    entry.size = 100;
    entry.modifiedMs = 7;
    QCOMPARE(int(checkUploadFile(entry, exists, size, modified)), check);
}

void TestTransferState::entriesSurviveTheirJson()
{
    const UploadEntry up{"upload-0123456789abcdef0123456789abcdef", {"ali", "https://lab/api/v1"}, "/h/scan.zip",
                         123, 456, QString(64, 'a'), "up-9", 42, "dicom"};
    const auto upBack = UploadEntry::fromJson(up.toJson());
    QVERIFY(upBack);
    // Comparing the JSON of both sides covers each field that toJson writes. A field it leaves out
    // would go unnoticed here, so a new field needs its line in toJson as well.
    QCOMPARE(upBack->toJson(), up.toJson());
    UploadEntry loose = up;
    // An absent order id has to come back absent and not as 0, which would look like a real
    // number.
    loose.orderId.reset();
    QCOMPARE(UploadEntry::fromJson(loose.toJson())->orderId, std::optional<qint64>());
    UploadEntry ownerless = up;
    // A record without a user cannot be assigned to anyone, so reading it yields nothing at all.
    ownerless.owner.user.clear();
    QVERIFY(!UploadEntry::fromJson(ownerless.toJson()));

    // Unknown size and digest, -1 and "", must survive the round trip as they are.
    const DownloadEntry down{"download-0123456789abcdef0123456789abcdef01234567", {"ali", "s"}, "f1", "a.zip",
                             "/d/a.zip.part", -1, ""};
    const auto downBack = DownloadEntry::fromJson(down.toJson());
    QVERIFY(downBack);
    QCOMPARE(downBack->toJson(), down.toJson());
    // The records of the different kinds are not interchangeable: reading one as another has to
    // fail instead of returning a half-filled entry.
    QVERIFY(!DownloadEntry::fromJson(up.toJson()));
    QVERIFY(!UploadEntry::fromJson(down.toJson()));

    // A new order's upload names its order's entry; nothing else may stand there.
    UploadEntry forOrder = loose;
    forOrder.draft = "order-0123456789abcdef0123456789abcdef";
    QCOMPARE(UploadEntry::fromJson(forOrder.toJson())->draft, forOrder.draft);
    // A draft that is not the name of an order entry invalidates the whole record; the field is
    // not quietly emptied.
    forOrder.draft = "../../etc/passwd";
    QVERIFY(!UploadEntry::fromJson(forOrder.toJson()));

    const OrderDraft draft{"order-0123456789abcdef0123456789abcdef", {"ali", "s"}, {{"patient_name", "Aliyev"}},
                           {{"/h/a.zip", "dicom", "up-1"}, {"/h/b.stl", "stl", ""}}, "k-1"};
    const auto draftBack = OrderDraft::fromJson(draft.toJson());
    QVERIFY(draftBack);
    QCOMPARE(draftBack->toJson(), draft.toJson());
    // Compares the file list with its own operator as well, independently of what toJson writes.
    QCOMPARE(draftBack->files, draft.files);
    QVERIFY(!OrderDraft::fromJson(up.toJson()));
    QVERIFY(!UploadEntry::fromJson(draft.toJson()));
    OrderDraft formless = draft;
    // A draft with nothing in its form is refused on reading, even though its files are intact.
    formless.form = {};
    QVERIFY(!OrderDraft::fromJson(formless.toJson()));
}

void TestTransferState::fileFacts_data()
{
    const QString digest(64, 'b');
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha");
    // The digest is given in capitals and expected in lower case, so later comparisons need not
    // care about case.
    QTest::newRow("both") << QJsonObject{{"size_bytes", 12}, {"sha256", digest.toUpper()}} << qint64(12) << digest;
    QTest::newRow("none") << QJsonObject{} << qint64(-1) << "";
    // A digest of the wrong length counts as unknown, not as a value that could fail a later
    // comparison.
    QTest::newRow("digest too short") << QJsonObject{{"sha256", "abc"}} << qint64(-1) << "";
    // A size written as text is accepted here, unlike the `received` count of an upload answer,
    // where text is refused.
    QTest::newRow("size as text") << QJsonObject{{"size_bytes", "40"}} << qint64(40) << "";
    // Negative sizes all become -1, the mark for unknown; -5 must not leak through as a size.
    QTest::newRow("negative size") << QJsonObject{{"size_bytes", -5}} << qint64(-1) << "";
}

void TestTransferState::fileFacts()
{
    QFETCH(QJsonObject, entry);
    QFETCH(qint64, size);
    QFETCH(QString, sha);
    const FileFacts facts = fileFactsOf(entry);
    QCOMPARE(facts.size, size);
    QCOMPARE(facts.sha256, sha);
}

void TestTransferState::downloadBodyPlan_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<BodyPlan::Kind>("kind");
    QTest::addColumn<bool>("append");
    QTest::addColumn<qint64>("total");
    // The file is 1000 bytes; the partial file holds `held`; the answer's length is its range's.
    using K = BodyPlan::Kind;
    QTest::newRow("200, file") << 200 << QByteArray("application/octet-stream") << QByteArray() << qint64(0) << false << K::File << false << qint64(1000);
    // A 200 carries the whole file, so the 300 bytes held are dropped and the file is written from
    // its start.
    QTest::newRow("200 over a partial file: anew") << 200 << QByteArray() << QByteArray() << qint64(300) << false << K::File << false << qint64(1000);
    // The content type is recognised despite the charset parameter. Rows of a kind other than File
    // carry 0 as their total merely to fill the column, which is not compared for them.
    QTest::newRow("200, JSON") << 200 << QByteArray("application/json; charset=utf-8") << QByteArray() << qint64(0) << false << K::Collect << false << qint64(0);
    QTest::newRow("206 that continues") << 206 << QByteArray() << QByteArray("bytes 300-999/1000") << qint64(300) << false << K::File << true << qint64(1000);
    QTest::newRow("206 from elsewhere") << 206 << QByteArray() << QByteArray("bytes 0-999/1000") << qint64(300) << false << K::Stop << false << qint64(0);
    // The range starts where the partial file ends, but its total of 1200 contradicts the expected
    // 1000: this is a different file.
    QTest::newRow("206 of another size") << 206 << QByteArray() << QByteArray("bytes 300-1199/1200") << qint64(300) << false << K::Stop << false << qint64(0);
    QTest::newRow("206 without a range") << 206 << QByteArray() << QByteArray() << qint64(300) << false << K::Stop << false << qint64(0);
    QTest::newRow("416 to a range") << 416 << QByteArray() << QByteArray("bytes */200") << qint64(300) << false << K::Stop << false << qint64(0);
    // With `restarted` set, a 416 is collected like an ordinary error answer instead of stopping
    // the exchange for a second time.
    QTest::newRow("416 once started again") << 416 << QByteArray() << QByteArray() << qint64(300) << true << K::Collect << false << qint64(0);
    QTest::newRow("404") << 404 << QByteArray("application/json") << QByteArray() << qint64(0) << false << K::Collect << false << qint64(0);
}

void TestTransferState::downloadBodyPlan()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, held);
    QFETCH(bool, restarted);
    QFETCH(BodyPlan::Kind, kind);
    QFETCH(bool, append);
    QFETCH(qint64, total);
    TransferHead head;
    head.status = status;
    head.contentType = contentType;
    head.contentRange = contentRange;
    const std::optional<ContentRange> range = parseContentRange(contentRange);
    // Keeps the length consistent with the head: bytes 300-999 give 700, a 200 gives the full
    // 1000, and anything else a small body of 2.
    head.contentLength = status == 206 && range ? range->last - range->first + 1 : (status == 200 ? 1000 : 2);
    const DownloadJob::Plan facts{"/d/f.part", "/d/f", "", held, 1000, restarted};
    const BodyPlan plan = DownloadJob::planBody(head, facts);
    QCOMPARE(plan.kind, kind);
    // Paths, offset and total are compared for a body that goes to a file; for Collect and Stop
    // only the kind is checked.
    if (kind != BodyPlan::Kind::File)
        return;
    QCOMPARE(plan.append, append);
    // When appending, the file keeps exactly the bytes held, 300 in the table; otherwise it keeps
    // none.
    QCOMPARE(plan.keep, append ? held : 0);
    QCOMPARE(plan.total, total);
    QCOMPARE(plan.partial, QStringLiteral("/d/f.part"));
    QCOMPARE(plan.target, QStringLiteral("/d/f"));
}

void TestTransferState::uploadAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("uploadId");
    QTest::addColumn<bool>("complete");
    // Tells a count that is absent or null from one that was sent but cannot be used. The rows "no
    // count" and "count as text" both end at -1 and differ only in this flag.
    QTest::addColumn<bool>("hasReceived");
    QTest::addColumn<qint64>("received"); // -1: not a usable count

    QTest::newRow("announce") << QByteArray(R"({"upload_id":"u1","received":0})") << "u1" << false << true << 0LL;
    QTest::newRow("status part") << QByteArray(R"({"received":8388608,"complete":false})") << "" << false << true << 8388608LL;
    QTest::newRow("status whole") << QByteArray(R"({"received":10,"complete":true})") << "" << true << true << 10LL;
    // A fraction is cut off, not rounded: 10.7 becomes 10, so no more is credited than the server
    // reported.
    QTest::newRow("fraction dropped") << QByteArray(R"({"received":10.7})") << "" << false << true << 10LL;
    QTest::newRow("no count") << QByteArray(R"({"upload_id":"u1"})") << "u1" << false << false << -1LL;
    QTest::newRow("null count") << QByteArray(R"({"received":null})") << "" << false << false << -1LL;
    QTest::newRow("count as text") << QByteArray(R"({"received":"10"})") << "" << false << true << -1LL;
    QTest::newRow("negative count") << QByteArray(R"({"received":-1})") << "" << false << true << -1LL;
    QTest::newRow("minus zero") << QByteArray(R"({"received":-0.0})") << "" << false << true << 0LL;
    // 1e308 lies far outside qint64, and converting such a double to an integer is undefined in
    // C++, so the range has to be checked first.
    QTest::newRow("huge count") << QByteArray(R"({"received":1e308})") << "" << false << true << -1LL;
    // This is 2^53 + 2. It would fit into qint64, but from 2^53 on a double no longer holds every
    // integer, so counts beyond that are refused.
    QTest::newRow("count past 2^53") << QByteArray(R"({"received":9007199254740994})") << "" << false << true << -1LL;
    QTest::newRow("count a list") << QByteArray(R"({"received":[1]})") << "" << false << true << -1LL;
    QTest::newRow("id a number") << QByteArray(R"({"upload_id":5})") << "" << false << false << -1LL;
    QTest::newRow("id empty") << QByteArray(R"({"upload_id":""})") << "" << false << false << -1LL;
    // Only a JSON true completes an upload; the text "true" does not.
    QTest::newRow("complete as text") << QByteArray(R"({"complete":"true"})") << "" << false << false << -1LL;
}

void TestTransferState::uploadAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, uploadId);
    QFETCH(bool, complete);
    QFETCH(bool, hasReceived);
    QFETCH(qint64, received);
    const UploadAnswer decoded = decodeUploadAnswer(QJsonDocument::fromJson(answer).object());
    QCOMPARE(decoded.uploadId, uploadId);
    QCOMPARE(decoded.complete, complete);
    QCOMPARE(decoded.hasReceived, hasReceived);
    QCOMPARE(decoded.received.value_or(-1), received);
}

void TestTransferState::downloadAnswers()
{
    const auto object = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
    QCOMPARE(telegramNoteOf(object(R"({"sent_to_telegram":true,"note":"Botda"})")), QStringLiteral("Botda"));
    // Without a note of its own, the answer gets a built-in text.
    QCOMPARE(telegramNoteOf(object(R"({"sent_to_telegram":true})")), QStringLiteral("Fayl Telegram botingizga yuborildi"));
    // The flag must be a JSON true. As text it does not count, even with a note beside it.
    QCOMPARE(telegramNoteOf(object(R"({"sent_to_telegram":"true","note":"x"})")), std::nullopt);
    QCOMPARE(telegramNoteOf(object(R"({"error":"x"})")), std::nullopt);
    // A body that is a JSON object is passed on unchanged, so the server's own message reaches the
    // user.
    QCOMPARE(downloadRefusalOf(404, R"({"error":"Topilmadi"})"), object(R"({"error":"Topilmadi"})"));
    const QString badGateway = QStringLiteral("Yuklab olish xatosi (502)");
    QCOMPARE(downloadRefusalOf(502, "<html>Bad gateway</html>").value(QLatin1String("error")).toString(), badGateway);
    const QString broken = QStringLiteral("Yuklab olish xatosi (500)");
    // "[1]" is valid JSON but not an object, so it gets the same built-in message with the status
    // as the HTML page above.
    QCOMPARE(downloadRefusalOf(500, "[1]").value(QLatin1String("error")).toString(), broken);
}

// Creates no application object, which is enough while the tests need no event loop. One that uses
// timers or sockets needs QTEST_MAIN instead. The .moc include is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestTransferState)
#include "test_transfer_state.moc"
