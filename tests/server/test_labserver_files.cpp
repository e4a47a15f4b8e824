// The file transfer on the lab server: the chunked upload with its offsets, resumption
// and SHA-256 check; downloads whole, by range, or answered by the Telegram bot; and
// client file names that can never choose where the bytes are stored.

#include "lab_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds the JSON body for /files/init. It checks nothing, so tests can pass a bad size, kind or
// digest through it. It has no order_id; a test that attaches a file to an order inserts that
// field afterwards.
QJsonObject announce(const QString &name, qint64 size, const QString &sha, const QString &kind = QStringLiteral("dicom"))
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("size"), size}, {QStringLiteral("kind"), kind},
            {QStringLiteral("sha256"), sha}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one lab
// server, so uploads made by one test are still there for the next. An announcement that repeats
// an earlier one resumes that upload, which is why each test announces file names of its own.
class TestLabFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test; it fills doctor_, which the other tests send
    // as their token.
    void initTestCase();

    void chunksFollowTheServersCount();
    void chunkPastTheAnnouncedSizeIsRefused();
    void completeChecksTheWholeFile();
    void corruptedBytesAreDroppedAtCompletion();
    void announcingAgainResumes();
    void emptyFile();
    void uploadsAreTheirOwners();
    void chunkLargerThanEightMebibytesIsRefused();
    void announceIsChecked_data();
    void announceIsChecked();
    void uploadAttachesToAnOrder();
    void clientNamesNeverChooseTheStoredPath_data();
    void clientNamesNeverChooseTheStoredPath();
    void downloadWholeAndByRange();
    void downloadOfAFileOnlyTheBotHolds();
    void downloadFollowsWhoMaySeeTheOrder();
    void abandonedDownloadLeavesTheServerWell();

private:
    HttpAnswer init(const QString &token, const QJsonObject &body) { return lab_.http->post(QStringLiteral("/files/init"), body, token); }
    // Sends one chunk at the offset given, right or wrong, and hands back the raw answer for the
    // test to judge.
    HttpAnswer chunk(const QString &token, const QString &id, qint64 offset, const QByteArray &bytes);
    HttpAnswer status(const QString &token, const QString &id) { return lab_.http->get(QStringLiteral("/files/%1/status").arg(id), token); }
    HttpAnswer complete(const QString &token, const QString &id, const QString &sha);
    // Gives an empty string when the answer carries no upload_id, for example after a refusal.
    // Tests check for that before they build a path from the id.
    QString uploadId(const HttpAnswer &a) { return a.json.value(QStringLiteral("upload_id")).toString(); }
    LabFixture lab_;
    QString doctor_;
};

void TestLabFiles::initTestCase()
{
    // A failure here makes Qt Test skip the whole class, so no test runs against a server that did
    // not start.
    QVERIFY(lab_.ok());
    doctor_ = lab_.token(demo::doctor);
}

HttpAnswer TestLabFiles::chunk(const QString &token, const QString &id, qint64 offset, const QByteArray &bytes)
{
    // The offset travels in the query and the body is the bare bytes, without any JSON around
    // them.
    return lab_.http->send("PUT", QStringLiteral("/files/%1/chunk?offset=%2").arg(id).arg(offset), bytes,
                           "application/octet-stream", token);
}

HttpAnswer TestLabFiles::complete(const QString &token, const QString &id, const QString &sha)
{
    // The digest is sent a second time here, apart from the one in the announcement, so a test can
    // make the two disagree.
    return lab_.http->post(QStringLiteral("/files/%1/complete").arg(id), {{QStringLiteral("sha256"), sha}}, token);
}

// The server's count of received bytes decides which offset is accepted next; the client has to
// follow it.
void TestLabFiles::chunksFollowTheServersCount()
{
    const QByteArray bytes = someBytes(30000, 11);
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("a.zip"), bytes.size(), sha256Of(bytes))));
    QVERIFY(!id.isEmpty());
    QCOMPARE(chunk(doctor_, id, 0, bytes.left(10000)).json.value(QStringLiteral("received")).toInteger(), 10000);
    // A chunk sent again (its answer was lost) or sent ahead is refused with the count.
    for (qint64 offset : {qint64(0), qint64(5000), qint64(20000)}) {
        // With 10000 bytes stored, offset 0 repeats them, 5000 overlaps half of them and 20000
        // leaves a gap. The bytes sent do belong at each offset, so the offset alone is the reason
        // for the refusal.
        const HttpAnswer wrong = chunk(doctor_, id, offset, bytes.mid(offset, 10000));
        QCOMPARE(wrong.status, 409);
        QCOMPARE(wrong.json.value(QStringLiteral("received")).toInteger(), 10000);
        QVERIFY(!wrong.error().isEmpty());
    }
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("received")).toInteger(), 10000);
    // The three refusals left the count at 10000, so the remaining 20000 bytes fit exactly and
    // bring it to 30000.
    QCOMPARE(chunk(doctor_, id, 10000, bytes.mid(10000)).json.value(QStringLiteral("received")).toInteger(), 30000);
    QCOMPARE(complete(doctor_, id, sha256Of(bytes)).status, 200);
    QCOMPARE(lab_.server->fileSha256(id), sha256Of(bytes));
    // Reads the file from the server's disk, so the check does not depend on what the HTTP answers
    // claim.
    QFile stored(lab_.server->storedFile(id).path);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), bytes);
    // After completion the count is the size, so a client that lost the answer stops sending.
    QCOMPARE(chunk(doctor_, id, 30000, "x").json.value(QStringLiteral("received")).toInteger(), 30000);
    // One byte at 30000 would also pass the announced size, yet a finished upload answers 409 with
    // its count, not the 400 an unfinished one gives for too many bytes.
    QCOMPARE(chunk(doctor_, id, 30000, "x").status, 409);
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("complete")).toBool(), true);
}

void TestLabFiles::chunkPastTheAnnouncedSizeIsRefused()
{
    const QByteArray bytes = someBytes(1000, 12);
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("b.zip"), bytes.size(), sha256Of(bytes))));
    QCOMPARE(chunk(doctor_, id, 0, bytes.left(600)).status, 200);
    // The offset is right, but 600 + 400 + 5 makes 1005 bytes where 1000 were announced.
    const HttpAnswer tooMuch = chunk(doctor_, id, 600, bytes.mid(600) + "extra");
    QCOMPARE(tooMuch.status, 400);
    QVERIFY(!tooMuch.error().isEmpty());
    // An empty chunk is refused even at the right offset, as it could never move the count.
    QCOMPARE(chunk(doctor_, id, 600, QByteArray()).status, 400);
    // Sent without the chunk() helper, whose offset is a number and cannot carry "abc".
    QCOMPARE(lab_.http->send("PUT", QStringLiteral("/files/%1/chunk?offset=abc").arg(id), "x", "application/octet-stream", doctor_).status, 400);
    // Nothing of the refused chunk was kept.
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("received")).toInteger(), 600);
    // The size on disk must agree with the count: even the 400 bytes that would have fitted were
    // not written.
    QCOMPARE(QFileInfo(lab_.server->storedFile(id).path).size(), 600);
    // The same offset is still open after the refusals, so the client can repair its request and
    // go on.
    QCOMPARE(chunk(doctor_, id, 600, bytes.mid(600)).status, 200);
    QCOMPARE(complete(doctor_, id, sha256Of(bytes)).status, 200);
}

void TestLabFiles::completeChecksTheWholeFile()
{
    const QByteArray bytes = someBytes(5000, 13);
    const QString sha = sha256Of(bytes);
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("c.zip"), bytes.size(), sha)));
    QCOMPARE(chunk(doctor_, id, 0, bytes.left(4000)).status, 200);
    // Completing with 1000 bytes still to come is a conflict, not a bad request, and the answer
    // carries the count from which to continue.
    const HttpAnswer early = complete(doctor_, id, sha);
    QCOMPARE(early.status, 409);
    QCOMPARE(early.json.value(QStringLiteral("received")).toInteger(), 4000);
    QCOMPARE(chunk(doctor_, id, 4000, bytes.mid(4000)).status, 200);
    // The right bytes but another digest: refused, the bytes stay for the right request.
    const HttpAnswer wrongDigest = complete(doctor_, id, sha256Of("something else"));
    QCOMPARE(wrongDigest.status, 400);
    QVERIFY(!wrongDigest.error().isEmpty());
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("complete")).toBool(), false);
    // The count stays at 5000, unlike the case where the stored bytes themselves fail the
    // announced digest and the count falls back to 0.
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("received")).toInteger(), 5000);
    // The server reports no digest for a file until its completion has succeeded.
    QVERIFY(lab_.server->fileSha256(id).isEmpty());
    QCOMPARE(complete(doctor_, id, QStringLiteral("not-hex")).status, 400);
    // A digest in capitals is accepted as well, and the server still reports it in the form
    // sha256Of gives.
    QCOMPARE(complete(doctor_, id, sha.toUpper()).status, 200);
    QCOMPARE(lab_.server->fileSha256(id), sha);
    QCOMPARE(complete(doctor_, id, sha).status, 200); // asking again is harmless
}

void TestLabFiles::corruptedBytesAreDroppedAtCompletion()
{
    const QByteArray good = someBytes(8000, 14);
    QByteArray bad = good;
    // Flips a single bit and keeps the length at 8000, so the count looks right and only the
    // digest can show the damage. The byte lies in the second chunk, which covers 3000 to 7999.
    bad[4321] = char(bad[4321] ^ 0x40);
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("d.zip"), good.size(), sha256Of(good))));
    QCOMPARE(chunk(doctor_, id, 0, bad.left(3000)).status, 200);
    // Damaged chunks are accepted as they arrive; the digest covers the whole file and can be
    // checked only once all of it is there.
    QCOMPARE(chunk(doctor_, id, 3000, bad.mid(3000)).status, 200);
    const HttpAnswer refused = complete(doctor_, id, sha256Of(good));
    QCOMPARE(refused.status, 400);
    QVERIFY(!refused.error().isEmpty());
    // The upload stays incomplete and starts over, so that a new attempt sends the bytes again.
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("complete")).toBool(), false);
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("received")).toInteger(), 0);
    // Announcing the file again must not offer the dropped bytes for resumption. The id from the
    // first announcement stays in use below.
    QCOMPARE(init(doctor_, announce(QStringLiteral("d.zip"), good.size(), sha256Of(good))).json.value(QStringLiteral("received")).toInteger(), 0);
    QCOMPARE(chunk(doctor_, id, 0, good).status, 200);
    QCOMPARE(complete(doctor_, id, sha256Of(good)).status, 200);
}

void TestLabFiles::announcingAgainResumes()
{
    const QByteArray bytes = someBytes(9000, 15);
    // Kept in a variable because resumption depends on announcing the same name, size and digest
    // again.
    const QJsonObject body = announce(QStringLiteral("e.zip"), bytes.size(), sha256Of(bytes));
    const QString id = uploadId(init(doctor_, body));
    QCOMPARE(chunk(doctor_, id, 0, bytes.left(7000)).status, 200);
    // The same file announced again continues where the server stopped.
    const HttpAnswer again = init(doctor_, body);
    QCOMPARE(uploadId(again), id);
    QCOMPARE(again.json.value(QStringLiteral("received")).toInteger(), 7000);
    QCOMPARE(chunk(doctor_, id, 7000, bytes.mid(7000)).status, 200);
    QCOMPARE(complete(doctor_, id, sha256Of(bytes)).status, 200);
    // A finished upload not yet used by an order is offered whole.
    const HttpAnswer done = init(doctor_, body);
    QCOMPARE(uploadId(done), id);
    // A count equal to the size tells the client to send no chunks and go straight to completion,
    // which succeeds a second time.
    QCOMPARE(done.json.value(QStringLiteral("received")).toInteger(), 9000);
    QCOMPARE(complete(doctor_, id, sha256Of(bytes)).status, 200);
    // Another user, or another file, starts a new upload.
    QVERIFY(uploadId(init(lab_.token(demo::doctor2), body)) != id);
    // Only the name differs here; the same size and digest are not enough to join the earlier
    // upload.
    QVERIFY(uploadId(init(doctor_, announce(QStringLiteral("f.zip"), bytes.size(), sha256Of(bytes)))) != id);
}

void TestLabFiles::emptyFile()
{
    // A size of 0 is a valid announcement, with the digest of no bytes at all. The name also
    // carries an apostrophe through the server.
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("bo'sh.txt"), 0, sha256Of(QByteArray()), QStringLiteral("other"))));
    QVERIFY(!id.isEmpty());
    // No chunk comes first: an empty one would be refused, and the count of 0 already equals the
    // size.
    QCOMPARE(complete(doctor_, id, sha256Of(QByteArray())).status, 200);
    QCOMPARE(lab_.server->storedFile(id).size, 0);
    QCOMPARE(lab_.server->fileSha256(id), sha256Of(QByteArray()));
}

void TestLabFiles::uploadsAreTheirOwners()
{
    const QByteArray bytes = someBytes(100, 16);
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("g.zip"), bytes.size(), sha256Of(bytes))));
    const QString other = lab_.token(demo::doctor2);
    // A stranger gets 404, the same answer as for an id that does not exist, so the reply does not
    // reveal that the upload is there.
    QCOMPARE(chunk(other, id, 0, bytes).status, 404);
    QCOMPARE(status(other, id).status, 404);
    QCOMPARE(complete(other, id, sha256Of(bytes)).status, 404);
    // The other doctor's chunk had the right offset and size, so an unchanged count shows that it
    // was not stored.
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("received")).toInteger(), 0);
    // The id becomes part of the request path as it stands; one made of folder steps must not lead
    // to any upload.
    QCOMPARE(chunk(doctor_, QStringLiteral("../../lab.sqlite"), 0, bytes).status, 404);
}

void TestLabFiles::chunkLargerThanEightMebibytesIsRefused()
{
    const qint64 chunkMax = 8 * 1024 * 1024;
    // One byte over the limit of 8388608. The announcement covers all of it, so the refusal can
    // come only from the limit on a single chunk.
    const QByteArray bytes(chunkMax + 1, 'z');
    const QString id = uploadId(init(doctor_, announce(QStringLiteral("big.zip"), bytes.size(), sha256Of(bytes))));
    const HttpAnswer tooBig = chunk(doctor_, id, 0, bytes);
    QCOMPARE(tooBig.status, 413);
    QVERIFY(!tooBig.error().isEmpty());
    // The oversized chunk left nothing behind, so the upload can start again from offset 0 with
    // smaller pieces.
    QCOMPARE(status(doctor_, id).json.value(QStringLiteral("received")).toInteger(), 0);
    // Exactly 8 MiB is one chunk; the last byte is the second.
    QCOMPARE(chunk(doctor_, id, 0, bytes.left(chunkMax)).json.value(QStringLiteral("received")).toInteger(), chunkMax);
    QCOMPARE(chunk(doctor_, id, chunkMax, bytes.mid(chunkMax)).json.value(QStringLiteral("received")).toInteger(), chunkMax + 1);
    QCOMPARE(complete(doctor_, id, sha256Of(bytes)).status, 200);
}

// Each row pairs an announcement with the status expected for it. A row spoils one thing and keeps
// the rest valid, so that a refusal points to the rule being tested.
void TestLabFiles::announceIsChecked_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    const QString sha = sha256Of("x");
    // Written out by hand, since announce() always puts in a name. The rows with a text or
    // fractional size do the same because its size is a whole number.
    QTest::newRow("no name") << QJsonObject{{QStringLiteral("size"), 1}, {QStringLiteral("kind"), QStringLiteral("stl")},
                                           {QStringLiteral("sha256"), sha}} << 400;
    QTest::newRow("size as text") << QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("size"), QStringLiteral("10")},
                                                 {QStringLiteral("kind"), QStringLiteral("stl")}, {QStringLiteral("sha256"), sha}} << 400;
    QTest::newRow("negative size") << announce(QStringLiteral("a"), -1, sha) << 400;
    QTest::newRow("fractional size") << QJsonObject{{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("size"), 1.5},
                                                    {QStringLiteral("kind"), QStringLiteral("stl")}, {QStringLiteral("sha256"), sha}} << 400;
    QTest::newRow("unknown kind") << announce(QStringLiteral("a"), 1, sha, QStringLiteral("exe")) << 400;
    QTest::newRow("short digest") << announce(QStringLiteral("a"), 1, sha.left(63)) << 400;
    // The right length of 64 but the wrong letters, so a check of the length alone would let it
    // through.
    QTest::newRow("digest not hex") << announce(QStringLiteral("a"), 1, QString(64, QLatin1Char('g'))) << 400;
    QJsonObject hidden = announce(QStringLiteral("a"), 1, sha);
    hidden.insert(QStringLiteral("order_id"), 999999);
    QTest::newRow("unknown order") << hidden << 404;
    QJsonObject others = announce(QStringLiteral("a"), 1, sha);
    // The answer is the same 404 as for an order that does not exist, so a doctor cannot find out
    // which order numbers are taken.
    others.insert(QStringLiteral("order_id"), 2); // Z-1002 is another doctor's
    QTest::newRow("another doctor's order") << others << 404;
    // 252 letters and the 4 of ".zip" make 256 bytes, one more than is allowed.
    QTest::newRow("name of 256 bytes") << announce(QString(252, QLatin1Char('k')) + QStringLiteral(".zip"), 1, sha) << 400;
    // Each of these letters takes two bytes in UTF-8, so 128 of them make 256 bytes. The limit
    // counts bytes, not letters.
    QTest::newRow("name of 256 bytes in 128 letters") << announce(QString(128, QChar(0x0416)), 1, sha) << 400;
}

// Runs once for each row above. Every refusal must also carry an error text, not only a status.
void TestLabFiles::announceIsChecked()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    const HttpAnswer a = init(doctor_, body);
    QCOMPARE(a.status, status);
    QVERIFY(!a.error().isEmpty());
}

void TestLabFiles::uploadAttachesToAnOrder()
{
    const QString worker = lab_.token(demo::worker);
    const qint64 order = lab_.orderId(QStringLiteral("Z-1003")); // the worker's design
    const QByteArray result = someBytes(70000, 17);
    const QString id = lab_.upload(worker, result, QStringLiteral("natija.stl"), QStringLiteral("natija"), order, 32000);
    QVERIFY(!id.isEmpty());
    // The worker uploaded the file, but the order is read with the doctor's token: the result must
    // be visible to both sides.
    const QJsonObject detail = lab_.http->get(QStringLiteral("/orders/%1").arg(order), doctor_).json;
    bool listed = false;
    for (const QJsonValue &f : detail.value(QStringLiteral("files")).toArray()) {
        // The order may hold other files, so the entry is found by its id.
        if (f.toObject().value(QStringLiteral("id")).toString() != id)
            continue;
        listed = true;
        QCOMPARE(f.toObject().value(QStringLiteral("orig_name")).toString(), QStringLiteral("natija.stl"));
        QCOMPARE(f.toObject().value(QStringLiteral("size_bytes")).toInteger(), result.size());
        QCOMPARE(f.toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("natija"));
        QCOMPARE(f.toObject().value(QStringLiteral("uploaded_role")).toString(), QStringLiteral("worker"));
    }
    // Without this check an order with no files would pass, since the loop would compare nothing.
    QVERIFY(listed);
    // An unfinished upload is not listed with the order.
    const QByteArray half = someBytes(100, 18);
    QJsonObject body = announce(QStringLiteral("yarim.stl"), half.size(), sha256Of(half), QStringLiteral("natija"));
    body.insert(QStringLiteral("order_id"), order);
    // Only the announcement is sent, with no chunk and no completion, so the upload has an id and
    // an order but is not finished.
    const QString pending = uploadId(init(worker, body));
    QVERIFY(!pending.isEmpty());
    for (const QJsonValue &f : lab_.http->get(QStringLiteral("/orders/%1").arg(order), doctor_).json.value(QStringLiteral("files")).toArray())
        QVERIFY(f.toObject().value(QStringLiteral("id")).toString() != pending);
}

void TestLabFiles::clientNamesNeverChooseTheStoredPath_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept");
    // Only the part after the last separator is kept as the name; a slash and a backslash both
    // count as separators.
    QTest::newRow("parent folders") << "../../../etc/passwd" << "passwd";
    QTest::newRow("absolute path") << "/tmp/evil.stl" << "evil.stl";
    QTest::newRow("windows path") << "C:\\Users\\doc\\KT.zip" << "KT.zip";
    // When no usable name is left, as here and after a trailing slash, the server puts "fayl" in
    // its place.
    QTest::newRow("only dots") << ".." << "fayl";
    QTest::newRow("trailing slash") << "scans/" << "fayl";
    // Control characters are removed without a replacement, so the letters around them close up.
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc.zip") << "abc.zip";
    QTest::newRow("plain") << "Bemor KT 2025.zip" << "Bemor KT 2025.zip";
    // Long names are kept whole up to 255 bytes of UTF-8, never cut.
    const QString ascii255 = QString(251, QLatin1Char('k')) + QStringLiteral(".zip");
    QTest::newRow("255 bytes") << ascii255 << ascii255;
    // 125 letters of two bytes make 250, and ".zipa" adds 5. This is the longest name accepted;
    // one byte more is refused in announceIsChecked.
    const QString cyrillic255 = QString(125, QChar(0x0416)) + QStringLiteral(".zip") + QLatin1Char('a'); // 250 + 5 bytes
    QTest::newRow("255 bytes of two-byte letters") << cyrillic255 << cyrillic255;
}

void TestLabFiles::clientNamesNeverChooseTheStoredPath()
{
    QFETCH(QString, given);
    QFETCH(QString, kept);
    // The contents come from the given name, so ".." and "scans/", which both end up as "fayl",
    // still have different bytes and digests.
    const QByteArray bytes = given.toUtf8() + "-bytes";
    const QString id = lab_.upload(doctor_, bytes, given, QStringLiteral("other"));
    QVERIFY(!id.isEmpty());
    const LabServer::StoredFile f = lab_.server->storedFile(id);
    QCOMPARE(f.name, kept);
    // The bytes live under a name the server made, inside its files folder.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
    // Comparing the parent folder for equality proves that the file lies directly in the files
    // folder, not in a folder below it or outside it.
    QCOMPARE(QFileInfo(f.path).absolutePath(), QDir(lab_.dir.path() + QStringLiteral("/files")).absolutePath());
    QFile stored(f.path);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), bytes);
    QVERIFY(!QFile::exists(lab_.dir.path() + QStringLiteral("/passwd")));
}

void TestLabFiles::downloadWholeAndByRange()
{
    const qint64 order = lab_.orderId(QStringLiteral("Z-1001"));
    const QByteArray bytes = someBytes(3 * 1024 * 1024 + 17, 19); // several blocks of the streamed answer
    const QString id = lab_.upload(doctor_, bytes, QStringLiteral("katta KT.zip"), QStringLiteral("doktor_fayl"), order, 1024 * 1024);
    QVERIFY(!id.isEmpty());
    const QString path = QStringLiteral("/files/%1/download").arg(id);

    const HttpAnswer whole = lab_.http->get(path, doctor_);
    QCOMPARE(whole.status, 200);
    // Sizes are compared first, so a cut-off answer shows two numbers; the check after it would
    // say only that the contents differ.
    QCOMPARE(whole.body.size(), bytes.size());
    QVERIFY(whole.body == bytes);
    // A JSON answer with status 200 means the bot sent the file, so a client tells the two cases
    // apart by the content type.
    QVERIFY(!whole.header("content-type").contains("json"));
    QCOMPARE(whole.header("accept-ranges"), QByteArray("bytes"));
    // The space in "katta KT.zip" has to arrive percent-encoded in the header.
    QVERIFY(whole.header("content-disposition").contains("katta%20KT.zip"));

    const HttpAnswer tail = lab_.http->get(path, doctor_, "bytes=1000-");
    QCOMPARE(tail.status, 206);
    // The last position is inclusive, so it is the size less one: for 3145745 bytes the header
    // ends in 3145744/3145745.
    QCOMPARE(tail.header("content-range"), QStringLiteral("bytes 1000-%1/%2").arg(bytes.size() - 1).arg(bytes.size()).toLatin1());
    QVERIFY(tail.body == bytes.mid(1000));

    const HttpAnswer slice = lab_.http->get(path, doctor_, "bytes=10-19");
    QCOMPARE(slice.status, 206);
    // Both ends of a range count, so 10-19 is ten bytes, not nine.
    QCOMPARE(slice.body, bytes.mid(10, 10));

    // Positions start at 0, so the size itself is the first one past the end, and a range that
    // begins there has nothing to give.
    const HttpAnswer past = lab_.http->get(path, doctor_, QStringLiteral("bytes=%1-").arg(bytes.size()).toLatin1());
    QCOMPARE(past.status, 416);
    QVERIFY(!past.error().isEmpty());
    // A range of another form is ignored: the whole file.
    QCOMPARE(lab_.http->get(path, doctor_, "lines=1-2").status, 200);
    // A worker on the order downloads it too.
    QCOMPARE(lab_.http->get(path, lab_.token(demo::worker2), "bytes=0-0").body, bytes.left(1));
}

void TestLabFiles::downloadOfAFileOnlyTheBotHolds()
{
    const qint64 order = lab_.orderId(QStringLiteral("Z-1001"));
    const QString id = lab_.upload(doctor_, someBytes(500, 20), QStringLiteral("bot.zip"), QStringLiteral("doktor_fayl"), order);
    QVERIFY(lab_.server->keepFileOnlyInBot(id));
    // With the copy on disk gone, the answers below cannot be served from the files folder.
    QVERIFY(!QFile::exists(lab_.server->storedFile(id).path));
    // A range makes no difference here: there are no bytes to cut, so the status is 200 with the
    // JSON note and not 206.
    for (const QByteArray &range : {QByteArray(), QByteArray("bytes=100-")}) {
        const HttpAnswer a = lab_.http->get(QStringLiteral("/files/%1/download").arg(id), doctor_, range);
        QCOMPARE(a.status, 200);
        QVERIFY(a.header("content-type").contains("json"));
        QCOMPARE(a.json.value(QStringLiteral("sent_to_telegram")).toBool(), true);
        QVERIFY(!a.json.value(QStringLiteral("note")).toString().isEmpty());
    }
}

void TestLabFiles::downloadFollowsWhoMaySeeTheOrder()
{
    // Takes whichever file the order lists first. Only statuses are compared for it, so its
    // contents do not matter, but the list must not be empty.
    const QString id = lab_.server->orderFiles(lab_.orderId(QStringLiteral("Z-1001"))).first().id;
    const QString path = QStringLiteral("/files/%1/download").arg(id);
    QCOMPARE(lab_.http->get(path, doctor_).status, 200);
    QCOMPARE(lab_.http->get(path, lab_.token(demo::doctor2)).status, 404);
    QCOMPARE(lab_.http->get(path, lab_.token(demo::admin)).status, 200);
    // The id has the right form of 32 hex digits, so the 404 comes from finding no such file and
    // not from a malformed id.
    QCOMPARE(lab_.http->get(QStringLiteral("/files/%1/download").arg(QString(32, QLatin1Char('0'))), doctor_).status, 404);
    // An upload that is not finished cannot be downloaded, and one without an order only by its owner.
    const QString pending = uploadId(init(doctor_, announce(QStringLiteral("p.zip"), 10, sha256Of("0123456789"))));
    // Even the owner gets 404 until the upload is completed.
    QCOMPARE(lab_.http->get(QStringLiteral("/files/%1/download").arg(pending), doctor_).status, 404);
    const QString loose = lab_.upload(doctor_, "loose file", QStringLiteral("loose.txt"), QStringLiteral("other"));
    QCOMPARE(lab_.http->get(QStringLiteral("/files/%1/download").arg(loose), doctor_).body, QByteArray("loose file"));
    // The admin can download files of an order, as shown above, but a file without one stays with
    // its uploader.
    QCOMPARE(lab_.http->get(QStringLiteral("/files/%1/download").arg(loose), lab_.token(demo::admin)).status, 404);
}

void TestLabFiles::abandonedDownloadLeavesTheServerWell()
{
    const qint64 order = lab_.orderId(QStringLiteral("Z-1001"));
    const QByteArray bytes = someBytes(4 * 1024 * 1024, 21);
    const QString id = lab_.upload(doctor_, bytes, QStringLiteral("tashlab.zip"), QStringLiteral("doktor_fayl"), order, 2 * 1024 * 1024);
    // The test needs the reply object itself to break off the transfer, so it sends this request
    // with its own manager and sets the token header by hand.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(lab_.server->baseUrl().toString() + QStringLiteral("/files/%1/download").arg(id)));
    request.setRawHeader("Authorization", "Bearer " + doctor_.toLatin1());
    QNetworkReply *reply = nam.get(request);
    // The small buffer keeps the client from taking in the 4 MiB at once, so the transfer is still
    // under way when it is aborted.
    reply->setReadBufferSize(64 * 1024);
    // The spy is set up before the event loop runs again, so the signal for the headers cannot be
    // missed.
    QSignalSpy started(reply, &QNetworkReply::metaDataChanged);
    QVERIFY(started.wait(5000));
    reply->abort(); // the client goes away mid-stream
    reply->deleteLater();
    // Runs the event loop for a moment, so that the closed connection is noticed and the reply
    // deleted before the server is asked again.
    QTest::qWait(50);
    QCOMPARE(lab_.http->get(QStringLiteral("site:/healthz")).status, 200);
    // The same file must still come whole: the broken transfer may not leave it locked, shortened
    // or at a wrong position.
    QVERIFY(lab_.http->get(QStringLiteral("/files/%1/download").arg(id), doctor_).body == bytes);
}

// Supplies main() with an application object and its event loop. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLabFiles)
#include "test_labserver_files.moc"
