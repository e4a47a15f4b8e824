// File transfer operations of Api: the chunked upload, the resumable download and
// the approval PDF. The two long transfers are jobs of their own (upload_job.h,
// download_job.h); this file builds them and holds the short one-shot requests.

#include "api.h"

#include "download_job.h"
#include "upload_job.h"

#include <QDir>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

using namespace std::chrono_literals;

namespace {

constexpr auto kApprovalPdfTimeout = 180s;

} // namespace

Task<QString> Api::uploadFile(const QString &localPath, const QString &kind, QObject *context,
                              TransferProgress onProgress, TransferStatus onStatus, std::optional<qint64> orderId)
{
    return UploadJob::start(*transport_, {localPath, kind, orderId, context, std::move(onProgress), std::move(onStatus)});
}

Task<DownloadResult> Api::downloadFile(const QString &fileId, const QString &fileName, QObject *context,
                                       TransferProgress onProgress)
{
    return DownloadJob::start(*transport_, {fileId, fileName, downloadFolder(), context, std::move(onProgress)});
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
            if (answer.status != 200) {
                const QString error = QStringLiteral("PDF olinmadi (%1)").arg(answer.status);
                source.reject(Failure::server(ApiException{answer.status, {{QStringLiteral("error"), error}}}));
                return;
            }
            QString name = lastPathComponent(fileName);
            if (name.isEmpty())
                name = QStringLiteral("review_%1.pdf").arg(approvalId);
            const QString path = QDir(QDir::tempPath()).filePath(name);
            // Written beside and renamed over: a planted link at the name is replaced, not followed.
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(answer.body) != answer.body.size() || !out.commit()) {
                source.reject(Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(out.errorString())));
                return;
            }
            source.resolve(path);
        }, source.rejecter());
    return source.task();
}
