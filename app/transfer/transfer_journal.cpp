/*
 * Holds the entries of unfinished transfers in three hashes, backed by one JSON file per key. The
 * constructor reads the folder once; from then on lookups are answered from memory and the disk is
 * only written to. A put or remove changes the hash at once on the calling thread and queues the
 * matching file change on a pool of one thread, so memory is ahead of the disk until written()
 * settles. The fromJson functions are the gate on loading: an entry that lacks a needed field is
 * dropped whole. The hashes have no lock, so the calls belong on one thread.
 */
#include "transfer/transfer_journal.h"

#include "core/background.h"
#include "core/json_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThreadPool>
#include <QUuid>

namespace {

// Each prefix starts a file name and also tells fromJson which kind of entry it reads. isKey
// spells the same three words in its pattern, so a prefix changed here alone would get its entries
// refused.
const QString kUploadPrefix = QStringLiteral("upload-");
const QString kDownloadPrefix = QStringLiteral("download-");
const QString kDraftPrefix = QStringLiteral("order-");
const QString kSuffix = QStringLiteral(".json");

QJsonObject ownerJson(const TransferOwner &owner)
{
    return {{QStringLiteral("user"), owner.user}, {QStringLiteral("server"), owner.server}};
}

TransferOwner ownerOf(const QJsonObject &json)
{
    // A missing or non-text member becomes an empty string; an empty user makes isKnown() false,
    // which is how fromJson refuses an entry without an owner.
    return {json.value(QLatin1String("user")).toString(), json.value(QLatin1String("server")).toString()};
}

// Keys become file names: only what this file makes is accepted back.
bool isKey(const QString &key)
{
    // 32 digits are a UUID without dashes, 40 a SHA-1 in hexadecimal. The form admits no slash or
    // dot, so a path built from a key stays inside the folder.
    static const QRegularExpression form(QStringLiteral("^(upload|download|order)-[0-9a-f]{32,40}$"));
    return form.match(key).hasMatch();
}

// integerOf with a lower bound: 0 passes, and a negative number counts as none.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    const std::optional<qint64> n = integerOf(value);
    return n && *n >= 0 ? n : std::nullopt;
}

} // namespace

QJsonObject UploadEntry::toJson() const
{
    QJsonObject json{{QStringLiteral("key"), key},
                     {QStringLiteral("owner"), ownerJson(owner)},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("size"), size},
                     {QStringLiteral("modified_ms"), modifiedMs},
                     {QStringLiteral("sha256"), sha256},
                     {QStringLiteral("upload_id"), uploadId},
                     {QStringLiteral("kind"), kind}};
    // Left out rather than written empty: fromJson takes a missing order_id or draft as not set.
    if (orderId)
        json.insert(QStringLiteral("order_id"), *orderId);
    if (!draft.isEmpty())
        json.insert(QStringLiteral("draft"), draft);
    return json;
}

std::optional<UploadEntry> UploadEntry::fromJson(const QJsonObject &json)
{
    UploadEntry e;
    e.key = json.value(QLatin1String("key")).toString();
    e.owner = ownerOf(json.value(QLatin1String("owner")).toObject());
    e.path = json.value(QLatin1String("path")).toString();
    const auto size = wholeNumber(json.value(QLatin1String("size")));
    // Unlike the size, a negative time is accepted.
    const auto modified = integerOf(json.value(QLatin1String("modified_ms")));
    e.sha256 = json.value(QLatin1String("sha256")).toString();
    e.uploadId = json.value(QLatin1String("upload_id")).toString();
    e.kind = json.value(QLatin1String("kind")).toString();
    e.draft = json.value(QLatin1String("draft")).toString();
    // The prefix is tested as well as the form, because isKey alone would also accept the key of
    // an upload or a download.
    if (!e.draft.isEmpty() && !(e.draft.startsWith(kDraftPrefix) && isKey(e.draft)))
        return std::nullopt;
    // A missing order_id is normal, but one that is present and not an integer refuses the entry;
    // otherwise an upload for an order would come back as one without an order.
    if (const QJsonValue order = json.value(QLatin1String("order_id")); !isMissing(order)) {
        e.orderId = integerOf(order);
        if (!e.orderId)
            return std::nullopt;
    }
    // The needed fields are checked together at the end, so a half-filled entry is never returned.
    // Of the digest only the length is checked.
    if (!e.key.startsWith(kUploadPrefix) || !e.owner.isKnown() || e.path.isEmpty() || !size || !modified
        || e.sha256.size() != 64 || e.uploadId.isEmpty() || e.kind.isEmpty())
        return std::nullopt;
    e.size = *size;
    e.modifiedMs = *modified;
    return e;
}

QJsonObject DownloadEntry::toJson() const
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("owner"), ownerJson(owner)},
            {QStringLiteral("file_id"), fileId},
            {QStringLiteral("file_name"), fileName},
            {QStringLiteral("partial"), partial},
            {QStringLiteral("size"), size},
            {QStringLiteral("sha256"), sha256}};
}

std::optional<DownloadEntry> DownloadEntry::fromJson(const QJsonObject &json)
{
    DownloadEntry e;
    e.key = json.value(QLatin1String("key")).toString();
    e.owner = ownerOf(json.value(QLatin1String("owner")).toObject());
    e.fileId = json.value(QLatin1String("file_id")).toString();
    e.fileName = json.value(QLatin1String("file_name")).toString();
    e.partial = json.value(QLatin1String("partial")).toString();
    const auto size = integerOf(json.value(QLatin1String("size")));
    e.sha256 = json.value(QLatin1String("sha256")).toString();
    if (!e.key.startsWith(kDownloadPrefix) || !e.owner.isKnown() || e.fileId.isEmpty() || e.partial.isEmpty() || !size)
        return std::nullopt;
    // All negative sizes mean "not known" and are folded into -1, so -7 is read as -1. A missing
    // size refuses the entry above; an empty digest or file name does not.
    e.size = *size < 0 ? -1 : *size;
    return e;
}

QJsonObject OrderDraft::toJson() const
{
    QJsonArray list;
    for (const File &file : files)
        list.append(QJsonObject{{QStringLiteral("path"), file.path},
                                {QStringLiteral("kind"), file.kind},
                                {QStringLiteral("upload_id"), file.uploadId}});
    return {{QStringLiteral("key"), key},
            {QStringLiteral("owner"), ownerJson(owner)},
            {QStringLiteral("form"), form},
            {QStringLiteral("files"), list},
            {QStringLiteral("send_key"), QString::fromLatin1(sendKey)}};
}

std::optional<OrderDraft> OrderDraft::fromJson(const QJsonObject &json)
{
    OrderDraft d;
    d.key = json.value(QLatin1String("key")).toString();
    d.owner = ownerOf(json.value(QLatin1String("owner")).toObject());
    d.form = json.value(QLatin1String("form")).toObject();
    // Latin-1 maps each byte to one character, so the key comes back byte for byte as toJson wrote
    // it. Empty is valid: the order has not been sent yet.
    d.sendKey = json.value(QLatin1String("send_key")).toString().toLatin1();
    const QJsonValue files = json.value(QLatin1String("files"));
    // The list of files must be there but may be empty; the form may not.
    if (!d.key.startsWith(kDraftPrefix) || !d.owner.isKnown() || d.form.isEmpty() || !files.isArray())
        return std::nullopt;
    for (const QJsonValue &value : files.toArray()) {
        const QJsonObject file = value.toObject();
        File f{file.value(QLatin1String("path")).toString(), file.value(QLatin1String("kind")).toString(),
               file.value(QLatin1String("upload_id")).toString()};
        // One unusable file drops the whole draft, since an order made from the rest would lack
        // that file. An empty upload id is fine: that file is not uploaded yet.
        if (f.path.isEmpty() || f.kind.isEmpty())
            return std::nullopt;
        d.files.append(f);
    }
    return d;
}

FileCheck checkUploadFile(const UploadEntry &entry, bool exists, qint64 size, qint64 modifiedMs)
{
    if (!exists)
        return FileCheck::Missing;
    // Both values must match. A file that was only touched, with the same contents, gives
    // NeedsDigest and is not refused outright.
    return size == entry.size && modifiedMs == entry.modifiedMs ? FileCheck::Unchanged : FileCheck::NeedsDigest;
}

bool partialBelongsTo(const DownloadEntry &entry, const TransferOwner &owner, const QString &fileId,
                      qint64 knownSize, const QString &knownSha256, qint64 partialSize)
{
    if (!(entry.owner == owner) || entry.fileId != fileId)
        return false;
    // A value unknown on either side rules nothing out: 500 against a recorded 700 refuses, -1
    // against 700 passes. The digest below follows the same rule with an empty text.
    if (knownSize >= 0 && entry.size >= 0 && knownSize != entry.size)
        return false;
    if (!knownSha256.isEmpty() && !entry.sha256.isEmpty() && knownSha256.compare(entry.sha256, Qt::CaseInsensitive) != 0)
        return false;
    // A partial as long as the file still belongs to it: with a recorded size of 700, a partial of
    // 700 bytes passes and one of 701 does not.
    return entry.size < 0 || partialSize <= entry.size;
}

TransferJournal::TransferJournal(QString folder) : folder_(std::move(folder)), writer_(new QThreadPool)
{
    // One writer: the changes reach the disk in the order they were made.
    writer_->setMaxThreadCount(1);
    QDir dir(folder_);
    dir.mkpath(QStringLiteral("."));
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
            continue; // entries are small; anything else is not ours
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        const QString key = name.chopped(kSuffix.size());
        // The key inside must match the file's name. A copied or renamed file would otherwise be
        // held under a key whose later write or removal touches a different file.
        if (!isKey(key) || json.value(QLatin1String("key")).toString() != key)
            continue;
        // The order of these attempts does not matter, since each fromJson demands its own prefix.
        // A file that fits none is skipped and stays on disk.
        if (const auto up = UploadEntry::fromJson(json))
            uploads_.insert(key, *up);
        else if (const auto down = DownloadEntry::fromJson(json))
            downloads_.insert(key, *down);
        else if (const auto draft = OrderDraft::fromJson(json))
            drafts_.insert(key, *draft);
    }
}

TransferJournal::~TransferJournal()
{
    delete writer_; // waits for the writes under way
}

namespace {

// The entries of one owner, in the order of `field` (the same order every time).
template <class Entry, class Field>
QList<Entry> ownedBy(const QHash<QString, Entry> &entries, const TransferOwner &owner, Field field)
{
    QList<Entry> out;
    if (!owner.isKnown())
        return out;
    for (const Entry &e : entries) {
        if (e.owner == owner)
            out.append(e);
    }
    // A QHash has no fixed order of iteration, so the list is sorted before it is handed out.
    std::sort(out.begin(), out.end(), [field](const Entry &a, const Entry &b) { return a.*field < b.*field; });
    return out;
}

} // namespace

QList<UploadEntry> TransferJournal::uploads(const TransferOwner &owner) const
{
    return ownedBy(uploads_, owner, &UploadEntry::path);
}

QList<DownloadEntry> TransferJournal::downloads(const TransferOwner &owner) const
{
    return ownedBy(downloads_, owner, &DownloadEntry::partial);
}

std::optional<UploadEntry> TransferJournal::upload(const QString &key) const
{
    const auto it = uploads_.constFind(key);
    return it == uploads_.cend() ? std::nullopt : std::optional<UploadEntry>(*it);
}

std::optional<DownloadEntry> TransferJournal::download(const QString &key) const
{
    const auto it = downloads_.constFind(key);
    return it == downloads_.cend() ? std::nullopt : std::optional<DownloadEntry>(*it);
}

QList<OrderDraft> TransferJournal::drafts(const TransferOwner &owner) const
{
    return ownedBy(drafts_, owner, &OrderDraft::key);
}

std::optional<OrderDraft> TransferJournal::draft(const QString &key) const
{
    const auto it = drafts_.constFind(key);
    return it == drafts_.cend() ? std::nullopt : std::optional<OrderDraft>(*it);
}

QList<UploadEntry> TransferJournal::uploadsOf(const QString &draftKey) const
{
    QList<UploadEntry> out;
    for (const UploadEntry &e : uploads_) {
        // Without the test for empty, an empty key would match every upload that belongs to no
        // draft.
        if (!draftKey.isEmpty() && e.draft == draftKey)
            out.append(e);
    }
    return out;
}

QString TransferJournal::newDraftKey()
{
    // Id128 gives 32 hexadecimal digits without braces or dashes, the form isKey accepts.
    return kDraftPrefix + QUuid::createUuid().toString(QUuid::Id128);
}

QString TransferJournal::newUploadKey()
{
    return kUploadPrefix + QUuid::createUuid().toString(QUuid::Id128);
}

QString TransferJournal::downloadKey(const QString &partialPath)
{
    // The path is made absolute and cleaned first, so that "a/../b" and "b" give the same key. A
    // relative path depends on the current directory. Hashing then turns a path of any length into
    // 40 digits that fit a file name.
    const QByteArray path = QDir::cleanPath(QDir::current().absoluteFilePath(partialPath)).toUtf8();
    return kDownloadPrefix + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
}

void TransferJournal::put(const UploadEntry &entry)
{
    // An entry with a bad key or no owner is ignored without a word to the caller. A key already
    // held is replaced, in memory and on disk.
    if (!isKey(entry.key) || !entry.owner.isKnown())
        return;
    uploads_.insert(entry.key, entry);
    write(entry.key, entry.toJson());
}

void TransferJournal::put(const DownloadEntry &entry)
{
    if (!isKey(entry.key) || !entry.owner.isKnown())
        return;
    downloads_.insert(entry.key, entry);
    write(entry.key, entry.toJson());
}

void TransferJournal::put(const OrderDraft &draft)
{
    if (!isKey(draft.key) || !draft.key.startsWith(kDraftPrefix) || !draft.owner.isKnown())
        return;
    drafts_.insert(draft.key, draft);
    write(draft.key, draft.toJson());
}

void TransferJournal::remove(const QString &key)
{
    // The search stops at the first hash that held the key. An unknown key queues no write.
    if (!uploads_.remove(key) && !downloads_.remove(key) && !drafts_.remove(key))
        return;
    // An empty object tells write() to delete the file.
    write(key, {});
}

void TransferJournal::write(const QString &key, const QJsonObject &json)
{
    const QString path = QDir(folder_).filePath(key + kSuffix);
    const QByteArray bytes = json.isEmpty() ? QByteArray() : QJsonDocument(json).toJson(QJsonDocument::Compact);
    // The job holds its own copies of path and bytes and never touches the journal, so the hashes
    // can change while it waits.
    writer_->start([path, bytes] {
        if (bytes.isEmpty()) {
            QFile::remove(path);
            return;
        }
        // A kept entry is either the old one or the new one, never half of one.
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
            out.commit();
    });
}

Task<void> TransferJournal::written()
{
    // An empty job queued behind the earlier writes: with one thread it runs only after they have
    // ended.
    return runInBackground<bool>([] { return WorkResult<bool>(true); }, writer_).map<void>(QCoreApplication::instance(), [](bool) {});
}
