// File transfer operations of Api: the chunked upload, the resumable download and
// the approval PDF. The two long transfers are jobs of their own (upload_job.h,
// download_job.h); this file builds them and holds the short one-shot requests.

#include "api.h"

#include "core/background.h"
#include "transfer/download_job.h"
#include "transfer/upload_job.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

using namespace std::chrono_literals;

namespace {

constexpr auto kApprovalPdfTimeout = 180s;

} // namespace

Task<QString> Api::uploadFile(const QString &localPath, const QString &kind, QObject *context,
                              TransferProgress onProgress, TransferStatus onStatus, std::optional<qint64> orderId,
                              const QString &draft)
{
    UploadJob::Params params;
    params.path = localPath;
    params.kind = kind;
    params.orderId = orderId;
    params.draft = draft;
    params.context = context;
    params.onProgress = std::move(onProgress);
    params.onStatus = std::move(onStatus);
    // The job gets a plain pointer to the journal, which is why setTransferFolder stops the
    // running jobs before it replaces the journal.
    params.journal = &transferJournal();
    // Taken once at the start, so the upload stays with the user and server it began under, even
    // if the session changes meanwhile.
    params.owner = transferOwner();
    return UploadJob::start(*transport_, std::move(params));
}

Task<DownloadResult> Api::downloadFile(const QString &fileId, const QString &fileName, QObject *context,
                                       TransferProgress onProgress, const FileFacts &facts)
{
    DownloadJob::Params params;
    params.fileId = fileId;
    params.fileName = fileName;
    // Settled at the start: a later setDownloadFolder applies to new downloads and does not move
    // this one.
    params.folder = downloadFolder();
    params.context = context;
    params.onProgress = std::move(onProgress);
    params.facts = facts;
    params.journal = &transferJournal();
    params.owner = transferOwner();
    return DownloadJob::start(*transport_, std::move(params));
}

// --- Unfinished transfers ------------------------------------------------------

TransferJournal &Api::transferJournal()
{
    // Built on first use, so tests that call setTransferFolder first do not open the user's real
    // transfers folder.
    if (!journal_) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        journal_ = std::make_unique<TransferJournal>(QDir(data).filePath(QStringLiteral("transfers")));
    }
    return *journal_;
}

void Api::setTransferFolder(const QString &folder)
{
    // As a program that starts again: nothing runs on, and what the old journal still
    // writes is on disk before the new one reads.
    abandonTransfers();
    // Assigning the new journal directly would construct it before the old one is destroyed, and
    // both would be open on their files at the same time.
    journal_.reset();
    journal_ = std::make_unique<TransferJournal>(folder);
}

TransferOwner Api::transferOwner() const
{
    // The same user name on another server is another owner. Between login and "/me" the name is
    // empty, so the user's own entries do not match yet.
    return {username_, baseUrl().toString()};
}

QList<UploadEntry> Api::unfinishedUploads()
{
    return transferJournal().uploads(transferOwner());
}

QList<DownloadEntry> Api::unfinishedDownloads()
{
    // A partial file that is gone leaves nothing to go on with.
    QList<DownloadEntry> out;
    // Listing also tidies up: with three entries and one partial file missing, two are returned
    // and the third is removed from the journal.
    for (const DownloadEntry &entry : transferJournal().downloads(transferOwner())) {
        if (QFileInfo::exists(entry.partial))
            out.append(entry);
        else
            transferJournal().remove(entry.key);
    }
    return out;
}

QList<OrderDraft> Api::unfinishedOrders()
{
    return transferJournal().drafts(transferOwner());
}

Task<QString> Api::resumeUpload(const QString &key, QObject *context, TransferProgress onProgress,
                                TransferStatus onStatus)
{
    const std::optional<UploadEntry> entry = transferJournal().upload(key);
    // Another user's entry is never resumed: it is not even found.
    if (!entry || !(entry->owner == transferOwner()))
        return Task<QString>::failed(Failure::file(QStringLiteral("Tugallanmagan yuklash topilmadi")));
    UploadJob::Params params;
    params.path = entry->path;
    params.kind = entry->kind;
    params.orderId = entry->orderId;
    params.draft = entry->draft;
    params.context = context;
    params.onProgress = std::move(onProgress);
    params.onStatus = std::move(onStatus);
    params.journal = &transferJournal();
    params.owner = entry->owner;
    // Sets this apart from a new upload. The other fields are rebuilt from the entry, so the
    // caller needs only the key and its callbacks.
    params.resume = entry;
    return UploadJob::start(*transport_, std::move(params));
}

Task<DownloadResult> Api::resumeDownload(const QString &key, QObject *context, TransferProgress onProgress)
{
    const std::optional<DownloadEntry> entry = transferJournal().download(key);
    if (!entry || !(entry->owner == transferOwner()))
        return Task<DownloadResult>::failed(Failure::file(QStringLiteral("Tugallanmagan yuklab olish topilmadi")));
    // Taken from the partial file and not from downloadFolder(), which may have changed since. A
    // partial file in "/a" goes on in "/a" even if new downloads now go to "/b".
    const QString folder = QFileInfo(entry->partial).absolutePath();
    DownloadJob::Params params;
    params.fileId = entry->fileId;
    params.fileName = entry->fileName;
    params.folder = folder;
    params.context = context;
    params.onProgress = std::move(onProgress);
    // The size and digest kept with the entry take the place of the facts that downloadFile gets
    // from its caller.
    params.facts = FileFacts{entry->size, entry->sha256};
    params.journal = &transferJournal();
    params.owner = entry->owner;
    return DownloadJob::start(*transport_, std::move(params));
}

void Api::cancelUnfinished(const QString &key)
{
    // The key may belong to a download, an upload or an order draft, so all three are looked up,
    // and each is acted on only if the present user and server own it.
    const std::optional<DownloadEntry> download = transferJournal().download(key);
    if (download && download->owner == transferOwner()) {
        // The path is copied because the deletion runs on after the entry is gone. Its outcome is
        // ignored: the entry is dropped even if the file could not be deleted.
        const QString partial = download->partial;
        // A large partial file may take a moment to delete.
        runInBackground<bool>([partial] { return WorkResult<bool>(QFile::remove(partial)); }, fileWritePool())
            .then(this, [](bool) {}, [](const Failure &) {});
    }
    const std::optional<UploadEntry> upload = transferJournal().upload(key);
    const std::optional<OrderDraft> draft = transferJournal().draft(key);
    // The uploads go together with their draft, or they would stay in the journal for an order
    // that no longer exists there.
    if (draft && draft->owner == transferOwner()) {
        for (const UploadEntry &entry : transferJournal().uploadsOf(key))
            transferJournal().remove(entry.key);
    }
    // Works on the copies read above, so the removals in between do not affect the test. A key of
    // another owner leaves the journal as it was.
    if ((download && download->owner == transferOwner()) || (upload && upload->owner == transferOwner())
        || (draft && draft->owner == transferOwner()))
        transferJournal().remove(key);
}

void Api::abandonTransfers()
{
    UploadJob::abandonAll(*transport_);
    DownloadJob::abandonAll(*transport_);
}

QString Api::downloadFolder() const
{
    if (!downloadFolder_.isEmpty())
        return downloadFolder_;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : downloads;
}

Task<QString> Api::approvalPdfDownload(qint64 approvalId, const QString &fileName)
{
    TaskSource<QString> source;
    transport_->exchange({"GET", QStringLiteral("/approvals/%1/pdf").arg(approvalId), {}, {}, kApprovalPdfTimeout})
        .then(this, [source, approvalId, fileName](const ProbeAnswer &answer) {
            // Any other status is a failure, even within 2xx, because the body is written out as
            // the complete PDF. The failure carries a text made here, such as "PDF olinmadi
            // (404)", in place of the server's body.
            if (answer.status != 200) {
                const QString error = QStringLiteral("PDF olinmadi (%1)").arg(answer.status);
                source.reject(Failure::server(ApiException{answer.status, {{QStringLiteral("error"), error}}}));
                return;
            }
            // Only the last part of the name is used, so that folders in it cannot lead out of the
            // temporary folder. An empty result for approval 17 becomes "review_17.pdf".
            QString name = lastPathComponent(fileName);
            if (name.isEmpty())
                name = QStringLiteral("review_%1.pdf").arg(approvalId);
            const QString path = QDir(QDir::tempPath()).filePath(name);
            // Written beside and renamed over: a planted link at the name is replaced, not followed.
            QSaveFile out(path);
            // The three steps stop at the first that fails. After a short write, as on a full
            // disk, commit is not reached and a file already at that path keeps its content.
            if (!out.open(QIODevice::WriteOnly) || out.write(answer.body) != answer.body.size() || !out.commit()) {
                source.reject(Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(out.errorString())));
                return;
            }
            source.resolve(path);
        }, source.rejecter());
    return source.task();
}
