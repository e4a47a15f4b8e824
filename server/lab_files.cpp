// File transfer: the chunked, resumable, SHA-256-checked upload and the ranged download.
//
// Upload states of one file row (upload id = file id):
//
//   announced (received 0) --chunk at offset = received--> receiving (received grows)
//       ^                     chunk at another offset: 409 {"received": n}, nothing written
//       |                     chunk past the announced size: 400, nothing written
//       |  complete, bytes do not match the announced digest: 400, bytes dropped (received 0)
//       |  complete, bytes match but the digest sent differs: 400, bytes kept
//   receiving (received = size) --complete with the announced digest--> complete
//
// The bytes live in files/<id> (a name the server makes); the name the client gave is
// only kept as text, reduced to its last component. Chunks are appended to disk as they
// come and hashed on the way, so completing a large file does not read it again.

#include "lab.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUrl>

#include <openssl/evp.h>

namespace lab {

// Takes files from clients in pieces and hands them back whole or by range. Progress is held in
// three places: the received column, the length of the file on disk, and a running SHA-256 in
// lab.uploadHashes. reconcile brings the first two into line before a handler relies on them,
// while the hash is used only if its byte count equals theirs. Losing the hash costs just a reread
// of the file at completion. Upload handlers find the row by its owner; download needs complete =
// 1 and goes by the order, or by the owner if there is none.
struct Lab::HashState {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    qint64 at = 0; // bytes hashed so far
    HashState() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
    ~HashState() { EVP_MD_CTX_free(ctx); }
    // The destructor frees ctx, so a copied object would free the same context twice.
    HashState(const HashState &) = delete;
    HashState &operator=(const HashState &) = delete;

    // The digest and the byte count move together; putChunk and completeUpload compare the count
    // with the received bytes to tell whether this state covers exactly those.
    void add(const QByteArray &bytes)
    {
        EVP_DigestUpdate(ctx, bytes.constData(), size_t(bytes.size()));
        at += bytes.size();
    }
    // The digest so far, leaving the running state usable.
    QString peek() const
    {
        // Finalising a context closes it to further updates, so that is done on a copy.
        EVP_MD_CTX *copy = EVP_MD_CTX_new();
        EVP_MD_CTX_copy_ex(copy, ctx);
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(copy, digest, &length);
        EVP_MD_CTX_free(copy);
        // Lower-case hex, the same form digestText produces, so the two compare as plain strings.
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }
};

// Backslashes are turned into slashes first, so "C:\scans\a.stl" gives "a.stl" on every platform.
// The result may be empty, as for "scans/" or "..", and the caller has to supply a name then.
QString safeFileName(const QString &given)
{
    QString name = given;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    name.remove(control);
    name = name.trimmed();
    // Kept whole or refused: a name cut short would no longer be the sender's file name.
    if (name.toUtf8().size() > kMaxFileNameBytes)
        badRequest(QStringLiteral("Fayl nomi juda uzun (ko'pi bilan %1 bayt)").arg(kMaxFileNameBytes));
    // Tested after control characters and outer spaces are gone, since removing them can leave a
    // bare "..".
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

namespace {

// 64 GiB. The cast comes before the shift because the value does not fit in a 32-bit int.
constexpr qint64 kMaxUpload = qint64(64) << 30;
const QStringList kKinds{QStringLiteral("natija"), QStringLiteral("doktor_fayl"), QStringLiteral("dicom"),
                         QStringLiteral("stl"), QStringLiteral("other")};

// Callers pass an id read from a files row or freshly made by randomHex, not the text of the
// request, so no path parts from a client end up here.
QString pathOf(Lab &lab, const QString &id)
{
    return lab.filesDir() + QLatin1Char('/') + id;
}

// Upper-case digits are accepted and lowered, because the digest is later compared as text with
// the computed one.
QString digestText(const Body &b)
{
    const QString digest = b.text(QStringLiteral("sha256")).trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(digest).hasMatch())
        badRequest(QStringLiteral("\"sha256\" 64 ta o'n oltilik belgidan iborat bo'lishi kerak"));
    return digest;
}

// Reads 1 MiB at a time, so memory use does not grow with the file. An empty file skips the loop
// and yields the digest of zero bytes.
QString hashFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(500, QStringLiteral("Faylni o'qib bo'lmadi"));
    Lab::HashState state;
    while (!f.atEnd()) {
        const QByteArray block = f.read(1 << 20);
        // An empty block before the end means a read error; without this check the loop would
        // never finish.
        if (block.isEmpty())
            fail(500, QStringLiteral("Faylni o'qib bo'lmadi"));
        state.add(block);
    }
    return state.peek();
}

// The caller's upload; 404 for an unknown id or another user's upload.
QVariantMap ownUpload(Ctx &c)
{
    const QVariantMap f = found(c.lab.db, QStringLiteral("SELECT * FROM files WHERE id = ? AND owner_id = ?"), {c.arg(), c.uid()},
                                QStringLiteral("Yuklash topilmadi"));
    return f;
}

void setReceived(Lab &lab, const QString &id, qint64 received)
{
    lab.db.run(QStringLiteral("UPDATE files SET received = ? WHERE id = ?"), {received, id});
}

// Makes the bytes on disk and the stored count agree (after a crash between the two);
// answers the count that holds.
qint64 reconcile(Lab &lab, const QVariantMap &f)
{
    const QString id = f.value(QStringLiteral("id")).toString();
    const qint64 received = f.value(QStringLiteral("received")).toLongLong();
    QFile file(pathOf(lab, id));
    // A missing file counts as -1, not 0, so that it differs even from a received count of 0 and
    // is created again below.
    const qint64 onDisk = file.exists() ? file.size() : -1;
    if (onDisk == received)
        return received;
    // The smaller count wins. With 1500 bytes on disk and 1000 recorded, the tail is cut to 1000;
    // with 700 on disk, the record drops to 700 and the client sends the rest again.
    const qint64 held = qMax<qint64>(0, qMin(onDisk, received));
    if (!file.open(QIODevice::ReadWrite) || !file.resize(held))
        fail(500, QStringLiteral("Faylni yozib bo'lmadi"));
    setReceived(lab, id, held);
    // The running hash may cover bytes that were just cut off or lost, so it cannot be continued.
    lab.uploadHashes.remove(id);
    return held;
}

// Announces a file and answers its id with the number of bytes already held, which is the offset
// the client has to send next.
Reply initUpload(Ctx &c)
{
    const Body b = c.body();
    QString name = safeFileName(b.text(QStringLiteral("name")));
    if (name.isEmpty())
        name = QStringLiteral("fayl");
    const qint64 size = b.integer(QStringLiteral("size"));
    // Size 0 is allowed: such a file takes no chunks and goes straight to completion.
    if (size < 0 || size > kMaxUpload)
        badRequest(QStringLiteral("Fayl hajmi noto'g'ri"));
    const QString kind = b.text(QStringLiteral("kind"));
    if (!kKinds.contains(kind))
        badRequest(QStringLiteral("Noma'lum fayl turi: %1").arg(kind.left(40)));
    const QString digest = digestText(b);
    const std::optional<qint64> orderId = b.optInteger(QStringLiteral("order_id"));
    if (orderId)
        visibleOrder(c, *orderId);
    // No order is bound as NULL. The lookup below compares it with IS, because = never matches
    // NULL in SQL.
    const QVariant order = orderId ? QVariant(*orderId) : QVariant();

    // The same file announced again by the same user continues where it stopped.
    const QVariantMap earlier = c.lab.db.one(
        QStringLiteral("SELECT * FROM files WHERE owner_id = ? AND orig_name = ? AND size = ? AND sha256 = ? AND kind = ?"
                       " AND order_id IS ? AND (complete = 0 OR order_id IS NULL) AND tg_only = 0"
                       " ORDER BY complete DESC, received DESC LIMIT 1"),
        {c.uid(), name, size, digest, kind, order});
    // A finished upload is reused only while it has no order; the same file announced again for an
    // order it already completed on gets a new row. Among several matches a finished one comes
    // first, then the one with the most bytes.
    if (!earlier.isEmpty()) {
        const QString id = earlier.value(QStringLiteral("id")).toString();
        // A finished file reports its full size, so the client has nothing left to send and can
        // call complete again, which succeeds with the same digest.
        const qint64 received = earlier.value(QStringLiteral("complete")).toInt() == 1 ? size : reconcile(c.lab, earlier);
        return Reply::json({{QStringLiteral("upload_id"), id}, {QStringLiteral("received"), received}});
    }
    // Where the free space cannot be told (some containers and chroots), a failed write
    // reports itself later; an unknown free space is not none.
    if (const QStorageInfo storage(c.lab.filesDir()); storage.isValid() && storage.isReady()
                                                      && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < size)
        fail(413, QStringLiteral("Serverda joy yetarli emas"));
    const QString id = randomHex(16);
    QFile file(pathOf(c.lab, id));
    // The empty file is made before the row, so a failure here leaves no row pointing at nothing.
    if (!file.open(QIODevice::WriteOnly))
        fail(500, QStringLiteral("Faylni yaratib bo'lmadi"));
    file.close();
    c.lab.db.run(QStringLiteral("INSERT INTO files(id, owner_id, order_id, kind, orig_name, size, sha256, uploaded_role,"
                                " created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, c.uid(), order, kind, name, size, digest, c.session.role, c.lab.nowText()});
    return Reply::json({{QStringLiteral("upload_id"), id}, {QStringLiteral("received"), 0}});
}

// Appends one chunk. Every check comes before the file is opened for writing, so a refused chunk
// leaves the upload ready for another try.
Reply putChunk(Ctx &c)
{
    const QVariantMap f = ownUpload(c);
    const QString id = f.value(QStringLiteral("id")).toString();
    const qint64 size = f.value(QStringLiteral("size")).toLongLong();
    if (f.value(QStringLiteral("complete")).toInt() == 1)
        fail(409, QStringLiteral("Fayl allaqachon to'liq yuklangan"), {{QStringLiteral("received"), size}});
    bool ok = false;
    const qint64 offset = c.query(QStringLiteral("offset")).toLongLong(&ok);
    if (!ok || offset < 0)
        badRequest(QStringLiteral("\"offset\" noto'g'ri"));
    // Taken from reconcile and not from the row read above, whose count may no longer hold.
    const qint64 received = reconcile(c.lab, f);
    // A client that lost the reply to its first 1000 bytes and sends them again from offset 0 gets
    // 409 with received 1000, and can go on from there.
    if (offset != received)
        fail(409, QStringLiteral("Bo'lak noto'g'ri joydan yuborildi"), {{QStringLiteral("received"), received}});
    const QByteArray bytes = c.raw();
    if (bytes.isEmpty())
        badRequest(QStringLiteral("Bo'lak bo'sh"));
    // With 2000 of 2500 bytes held, a chunk of 500 fits and one of 501 is refused whole.
    if (received + bytes.size() > size)
        badRequest(QStringLiteral("Bo'lak e'lon qilingan fayl hajmidan oshib ketdi"));

    QFile file(pathOf(c.lab, id));
    if (!file.open(QIODevice::Append))
        fail(500, QStringLiteral("Faylni yozib bo'lmadi"));
    // QFile buffers writes, so the flush is what brings out a disk error before the count is
    // raised.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.resize(received); // nothing half-written stays
        fail(500, QStringLiteral("Faylni yozib bo'lmadi"));
    }
    file.close();
    const qint64 now = received + bytes.size();
    // The count follows the bytes. A crash between the two leaves an uncounted tail, which the
    // next reconcile cuts off.
    setReceived(c.lab, id, now);

    // A reference into the map, so the state made below is stored at once. The remove in the last
    // branch destroys the entry, and state must not be used after it.
    auto &state = c.lab.uploadHashes[id];
    // Hashing can only begin at byte 0. An upload resumed after a restart has no state, and gets
    // none from here on.
    if (!state && received == 0)
        state = std::make_shared<Lab::HashState>();
    if (state && state->at == received)
        state->add(bytes);
    else
        c.lab.uploadHashes.remove(id); // hashed from disk at completion
    return Reply::json({{QStringLiteral("received"), now}});
}

// Not a pure read: reconcile may trim the file or lower the count, so that the number answered is
// one putChunk will accept as the offset.
Reply uploadStatus(Ctx &c)
{
    const QVariantMap f = ownUpload(c);
    const bool complete = f.value(QStringLiteral("complete")).toInt() == 1;
    const qint64 size = f.value(QStringLiteral("size")).toLongLong();
    return Reply::json({{QStringLiteral("received"), complete ? size : reconcile(c.lab, f)},
                        {QStringLiteral("size"), size},
                        {QStringLiteral("complete"), complete}});
}

// Checks the assembled bytes against the announced digest and marks the row complete, after which
// download can find it.
Reply completeUpload(Ctx &c)
{
    const QVariantMap f = ownUpload(c);
    const QString id = f.value(QStringLiteral("id")).toString();
    const qint64 size = f.value(QStringLiteral("size")).toLongLong();
    const QString announced = f.value(QStringLiteral("sha256")).toString();
    const QString given = digestText(c.body());
    const QJsonObject done{{QStringLiteral("file_id"), id}, {QStringLiteral("size"), size}};
    // A repeated call, for instance after a lost reply, gets the same answer without notifying
    // anyone again.
    if (f.value(QStringLiteral("complete")).toInt() == 1) {
        if (given != announced)
            badRequest(QStringLiteral("SHA-256 mos kelmadi"));
        return Reply::ok(done);
    }
    const qint64 received = reconcile(c.lab, f);
    if (received != size)
        fail(409, QStringLiteral("Fayl hali to'liq yuklanmagan"), {{QStringLiteral("received"), received}});

    const auto state = c.lab.uploadHashes.value(id);
    // The running hash serves only if it covers the whole file; otherwise the file is read from
    // disk.
    const QString actual = state && state->at == size ? state->peek() : hashFile(pathOf(c.lab, id));
    if (actual != announced) {
        // The bytes are not the announced file: drop them so that a new attempt sends them again.
        QFile(pathOf(c.lab, id)).resize(0);
        // If the process stops just before this, the disk holds 0 bytes and the row still the full
        // size; reconcile then settles on 0.
        setReceived(c.lab, id, 0);
        c.lab.uploadHashes.remove(id);
        badRequest(QStringLiteral("Fayl buzilib yetib keldi (SHA-256 mos kelmadi) — qaytadan yuklang"));
    }
    // Tested after the bytes themselves. Here the file is good and only the request is wrong, so
    // bytes and running hash stay and complete can be called again with the right digest.
    if (given != announced)
        badRequest(QStringLiteral("SHA-256 e'lon qilinganidan farq qiladi"));
    c.lab.uploadHashes.remove(id);
    // Opened after the hashing, so a long read of a large file does not happen inside the
    // transaction.
    Db::Tx tx(c.lab.db);
    c.lab.db.run(QStringLiteral("UPDATE files SET complete = 1, received = size WHERE id = ?"), {id});
    const QVariant orderId = f.value(QStringLiteral("order_id"));
    if (!orderId.isNull()) {
        const QVariantMap o = c.lab.db.one(
            QStringLiteral("SELECT doctor_id, design_worker_id, print_worker_id FROM orders WHERE id = ?"), {orderId});
        const QString text = QStringLiteral("Buyurtmaga yangi fayl qo'shildi: %1").arg(f.value(QStringLiteral("orig_name")).toString());
        for (const char *key : {"doctor_id", "design_worker_id", "print_worker_id"}) {
            const qint64 user = o.value(QLatin1String(key)).toLongLong();
            // The uploader is not told about their own file.
            if (user != c.uid())
                c.lab.notify(user, QStringLiteral("info"), text, orderId.toLongLong());
        }
    }
    tx.commit();
    return Reply::ok(done);
}

// "bytes=N-" or "bytes=N-M"; false when the header is absent or has another form.
bool parseRange(const QByteArray &header, qint64 size, qint64 *from, qint64 *to)
{
    // At most 18 digits, so the numbers always fit in qint64. Suffix ranges such as "bytes=-500"
    // and lists of ranges do not match and get the whole file. An end past the file is clamped:
    // for 1000 bytes, "900-5000" becomes 900 to 999.
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d{1,18})\\s*-\\s*(\\d{0,18})\\s*$"));
    const auto m = form.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return false;
    *from = m.captured(1).toLongLong();
    *to = m.captured(2).isEmpty() ? size - 1 : qMin(size - 1, m.captured(2).toLongLong());
    return true;
}

Reply download(Ctx &c)
{
    const QVariantMap f = found(c.lab.db, QStringLiteral("SELECT * FROM files WHERE id = ? AND complete = 1"), {c.arg()},
                                QStringLiteral("Fayl topilmadi"));
    const QVariant orderId = f.value(QStringLiteral("order_id"));
    // A file without an order is for its owner alone, and others get the same answer as for an
    // unknown id. With an order, visibleOrder decides.
    if (orderId.isNull()) {
        if (f.value(QStringLiteral("owner_id")).toLongLong() != c.uid())
            notFound(QStringLiteral("Fayl topilmadi"));
    } else {
        visibleOrder(c, orderId.toLongLong());
    }
    // Answered before the disk is looked at, so such a row needs no file in files/.
    if (f.value(QStringLiteral("tg_only")).toInt() == 1)
        return Reply::json({{QStringLiteral("sent_to_telegram"), true},
                            {QStringLiteral("note"), QStringLiteral("Fayl Telegram botingizga yuborildi")}});

    const qint64 size = f.value(QStringLiteral("size")).toLongLong();
    const QString path = pathOf(c.lab, f.value(QStringLiteral("id")).toString());
    // The lengths and Content-Range below come from the stored size, so the file must match it.
    // QFileInfo gives 0 for a missing file, which this catches for any non-empty one.
    if (QFileInfo(path).size() != size)
        fail(500, QStringLiteral("Fayl serverda topilmadi"));
    // Percent-encoding keeps the header plain ASCII for names with quotes or non-Latin letters.
    const QByteArray disposition = "attachment; filename*=UTF-8''"
                                 + QUrl::toPercentEncoding(f.value(QStringLiteral("orig_name")).toString());
    qint64 from = 0, to = size - 1;
    if (parseRange(c.req.value("range"), size, &from, &to)) {
        // For 1000 bytes, "1000-" starts past the end and "500-400" runs backwards; both get 416.
        // So does any range on an empty file.
        if (from >= size || to < from)
            fail(416, QStringLiteral("So'ralgan oraliq fayldan tashqarida"));
        // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes.
        Reply r = Reply::file(path, from, to - from + 1, "application/octet-stream");
        r.status = 206;
        r.headers = {{"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(from).arg(to).arg(size).toLatin1()},
                     {"Accept-Ranges", "bytes"},
                     {"Content-Disposition", disposition}};
        return r;
    }
    Reply r = Reply::file(path, 0, size, "application/octet-stream");
    r.headers = {{"Accept-Ranges", "bytes"}, {"Content-Disposition", disposition}};
    return r;
}

} // namespace

// The routes are open to AnyRole, so who may reach which file is decided inside the handlers. The
// {} part of the path is what they read as c.arg().
void addFileRoutes(Router &r, Lab &)
{
    r.add("POST", QStringLiteral("/files/init"), AnyRole, initUpload);
    r.add("PUT", QStringLiteral("/files/{}/chunk"), AnyRole, putChunk, kChunkMax);
    r.add("GET", QStringLiteral("/files/{}/status"), AnyRole, uploadStatus);
    r.add("POST", QStringLiteral("/files/{}/complete"), AnyRole, completeUpload);
    r.add("GET", QStringLiteral("/files/{}/download"), AnyRole, download);
}

} // namespace lab
