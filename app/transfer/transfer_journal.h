#pragma once

// TransferJournal: what the program keeps on disk about transfers that have not
// finished, so that they can go on after the program stops.
//
//  - An upload is kept from the server's answer to its announce until it is verified,
//    cancelled or refused: the file (path, size, modification time, SHA-256), the
//    upload id, the order and the kind.
//  - A new order whose files are uploading is kept from its send until the order is
//    made: what its form held (opaque here), its files with the upload id each has
//    once done, and the Idempotency-Key its creation is sent with, so that an upload
//    resumed after a restart can still send its order, and never twice.
//  - A download is kept while its partial file exists: which file id the partial
//    holds and the size the server gave for it. This is what ties a partial file to
//    one file, so that another file of the same name never continues it.
//
// Every entry names its owner (the signed-in user and the server's address); entries
// of another owner are neither listed nor used.
//
// One small JSON file per entry in the folder, written whole beside and renamed over
// (QSaveFile). The entries are held in memory; the files are written on a thread of
// their own, one after the other in the order of the changes, because a save waits
// for the disk and the event loop must not.

#include "core/task.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QThreadPool;

// Who a transfer belongs to.
struct TransferOwner {
    QString user;   // the user name ("/me"), never empty for a kept entry
    QString server; // the server's base URL

    bool isKnown() const { return !user.isEmpty(); }
    bool operator==(const TransferOwner &) const = default;
};

struct UploadEntry {
    QString key;
    TransferOwner owner;
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0; // the file's modification time when it was hashed
    QString sha256;
    QString uploadId;
    std::optional<qint64> orderId;
    QString kind;
    QString draft; // the key of the new order this file is for, or empty

    QJsonObject toJson() const;
    static std::optional<UploadEntry> fromJson(const QJsonObject &json);
};

// A new order waiting for its files.
struct OrderDraft {
    struct File {
        QString path;
        QString kind;
        QString uploadId; // empty until the file is uploaded
        bool operator==(const File &) const = default;
    };

    QString key;
    TransferOwner owner;
    QJsonObject form;    // what the new-order form held; read by the orders pages
    QList<File> files;   // in the order they are sent
    QByteArray sendKey;  // the Idempotency-Key of the order's creation, once it is sent

    QJsonObject toJson() const;
    static std::optional<OrderDraft> fromJson(const QJsonObject &json);
};

struct DownloadEntry {
    QString key;
    TransferOwner owner;
    QString fileId;
    QString fileName; // as the caller gave it
    QString partial;  // the partial file's path
    qint64 size = -1; // the whole file's size as the server gave it, -1 when not known
    QString sha256;   // the digest the caller knew, or empty

    QJsonObject toJson() const;
    static std::optional<DownloadEntry> fromJson(const QJsonObject &json);
};

// How a file stands against what was recorded of it when its upload began.
enum class FileCheck {
    Unchanged,   // same size and modification time
    NeedsDigest, // size or time differ: only the digest can tell
    Missing,     // no such file (or not a plain file)
};
FileCheck checkUploadFile(const UploadEntry &entry, bool exists, qint64 size, qint64 modifiedMs);

// True when the partial recorded in `entry` may continue the download of `fileId` for
// `owner`: the same file id and owner, the size the caller knows (if any) equal to
// the recorded one, the digest likewise, and a partial no longer than the file.
bool partialBelongsTo(const DownloadEntry &entry, const TransferOwner &owner, const QString &fileId,
                      qint64 knownSize, const QString &knownSha256, qint64 partialSize);

class TransferJournal {
public:
    // Reads the entries kept in `folder` (created when missing).
    explicit TransferJournal(QString folder);
    ~TransferJournal();
    TransferJournal(const TransferJournal &) = delete;
    TransferJournal &operator=(const TransferJournal &) = delete;

    const QString &folder() const { return folder_; }

    QList<UploadEntry> uploads(const TransferOwner &owner) const;
    QList<DownloadEntry> downloads(const TransferOwner &owner) const;
    std::optional<UploadEntry> upload(const QString &key) const;
    std::optional<DownloadEntry> download(const QString &key) const;
    QList<OrderDraft> drafts(const TransferOwner &owner) const;
    std::optional<OrderDraft> draft(const QString &key) const;
    // The kept uploads of a draft's files.
    QList<UploadEntry> uploadsOf(const QString &draftKey) const;

    // A new key for an upload entry.
    static QString newUploadKey();
    // A new key for an order draft.
    static QString newDraftKey();
    // The key of the download entry of a partial file: one partial, one entry.
    static QString downloadKey(const QString &partialPath);

    void put(const UploadEntry &entry);
    void put(const DownloadEntry &entry);
    void put(const OrderDraft &draft);
    void remove(const QString &key);

    // Settles once every change made so far is on disk.
    Task<void> written();

private:
    void write(const QString &key, const QJsonObject &json);

    QString folder_;
    QHash<QString, UploadEntry> uploads_;
    QHash<QString, DownloadEntry> downloads_;
    QHash<QString, OrderDraft> drafts_;
    QThreadPool *writer_;
};
