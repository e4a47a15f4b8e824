/*
 * Takes one file from its digest to the server's confirmation as a chain of asynchronous steps. A
 * new upload goes through hash and announce, a resumed one through check and ask; both reach
 * nextPass, which sends one chunk at a time until offset_ reaches size_ and verify asks for the
 * final check. After each chunk offset_ follows the server's count, not what was sent. The journal
 * entry is written once an upload id is known, and removed on success or a final failure. succeed
 * and fail settle the result and schedule the job's deletion.
 */
#include "transfer/upload_job.h"

#include "core/app_log.h"
#include "net/transport.h"
#include "core/background.h"
#include "transfer/file_digest.h"
#include "core/json_text.h"
#include "transfer/transfer_thread.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto kReconnectWait = 3s;
// A line on which nothing moved this long is given up, and the upload resynchronises.
constexpr auto kStallTime = 120s;

} // namespace

// The job belongs to the transport and deletes itself once settled, so the caller holds just the
// task. It is taken before the first step, which can already fail on a missing file.
Task<QString> UploadJob::start(Transport &transport, Params params)
{
    auto *job = new UploadJob(transport, std::move(params));
    const Task<QString> task = job->result_.task();
    if (job->params_.resume)
        job->check();
    else
        job->hash();
    return task;
}

void UploadJob::abandonAll(Transport &transport)
{
    // findChildren returns a list of its own, so jobs can be deleted while it is walked.
    for (UploadJob *job : transport.findChildren<UploadJob *>(Qt::FindDirectChildrenOnly))
        job->abandon();
}

// Neither settles the result nor touches the journal, so an entry already written stays for a
// later resume.
void UploadJob::abandon()
{
    if (abandoned_)
        return;
    abandoned_ = true;
    // The chunk on the wire lets go of the file before the job goes.
    if (chunk_)
        chunk_->cancelAndWait();
    // Deleted at once and not through the event loop: nothing may touch the job after this call.
    delete this;
}

UploadJob::UploadJob(Transport &transport, Params params)
    : QObject(&transport), transport_(transport), params_(std::move(params)), caller_(params_.context)
{
}

UploadJob::~UploadJob() = default;

// The id is percent-encoded so that it stays one path segment: "a/b" becomes "a%2Fb".
QString UploadJob::filePath(const char *tail) const
{
    return QStringLiteral("/files/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(uploadId_)), QLatin1String(tail));
}

void UploadJob::hash()
{
    const QFileInfo info(params_.path);
    if (!info.isFile()) {
        fail(Failure::file(QStringLiteral("Fayl topilmadi: %1").arg(params_.path)));
        return;
    }
    // Size and time are read before the digest, so a file changed during hashing no longer matches
    // the time recorded for it.
    size_ = info.size();
    modifiedMs_ = info.lastModified().toMSecsSinceEpoch();
    AppLog::write(QStringLiteral("upload"), QStringLiteral("start: %1, %2 bytes").arg(params_.kind).arg(size_));
    caller_.call(params_.onStatus, QStringLiteral("Fayl tekshirilmoqda (sha256)..."));
    sha256FileInBackground(params_.path).then(this, [this](const QString &digest) {
        sha256_ = digest;
        announce();
    }, [this](const Failure &f) { fail(f); });
}

// Reached from hash, and from ask when the server has forgotten the upload.
void UploadJob::announce()
{
    JsonBody body{{QStringLiteral("name"), QFileInfo(params_.path).fileName()},
                  {QStringLiteral("size"), size_},
                  {QStringLiteral("kind"), params_.kind},
                  {QStringLiteral("sha256"), sha256_}};
    if (params_.orderId)
        body.add(QStringLiteral("order_id"), *params_.orderId);
    transport_.post(QStringLiteral("/files/init"), body).then(this, [this](const QJsonObject &answer) {
        const UploadAnswer announced = decodeUploadAnswer(answer);
        if (announced.uploadId.isEmpty()) {
            fail(Failure::format(QStringLiteral("Server javobida \"upload_id\" yo'q")));
            return;
        }
        uploadId_ = announced.uploadId;
        // Recorded before the first chunk, so an interruption from here on leaves an id to resume
        // by.
        keep();
        // No count at all means a fresh upload from 0; a count that is present but not a number
        // fails in takeOffset.
        if (!announced.hasReceived)
            offset_ = 0;
        else if (!takeOffset(announced))
            return;
        nextPass();
    }, [this](const Failure &f) { fail(f); });
}

void UploadJob::check()
{
    const UploadEntry &entry = *params_.resume;
    // Keeping the key makes keep write under it again instead of creating a second one.
    entryKey_ = entry.key;
    uploadId_ = entry.uploadId;
    sha256_ = entry.sha256;
    size_ = entry.size;
    modifiedMs_ = entry.modifiedMs;
    const QFileInfo info(entry.path);
    const FileCheck found = checkUploadFile(entry, info.isFile(), info.size(), info.lastModified().toMSecsSinceEpoch());
    if (found == FileCheck::Missing) {
        dropEntry();
        fail(Failure::file(QStringLiteral("Fayl topilmadi: %1. Yuklash bekor qilindi").arg(entry.path)));
        return;
    }
    // The cheap comparison of size and time spares hashing the file again.
    if (found == FileCheck::Unchanged) {
        ask();
        return;
    }
    // Touched or copied back: only its contents can say whether it is the same file.
    caller_.call(params_.onStatus, QStringLiteral("Fayl tekshirilmoqda (sha256)..."));
    // Copied for the callback, since `info` is gone by then. They describe the file as it was
    // before hashing.
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    sha256FileInBackground(entry.path).then(this, [this, size, modified](const QString &digest) {
        if (digest != sha256_ || size != size_) {
            dropEntry();
            fail(Failure::file(QStringLiteral("Fayl o'zgargan: %1. Uni qaytadan yuklang").arg(params_.path)));
            return;
        }
        // With the new time recorded, the next resume need not hash a file that was merely
        // touched.
        modifiedMs_ = modified;
        keep();
        ask();
    }, [this](const Failure &f) { fail(f); });
}

void UploadJob::ask()
{
    transport_.get(filePath("status")).then(this, [this](const QJsonObject &answer) {
        const UploadAnswer status = decodeUploadAnswer(answer);
        // All bytes are there, but the job still goes through verify, the one way to succeed.
        if (status.complete) {
            offset_ = size_;
            verify();
            return;
        }
        if (!takeOffset(status))
            return;
        reportProgress();
        nextPass();
    }, [this](const Failure &f) {
        // The server no longer knows the upload: announced again, it says what it holds.
        if (f.status() == 404) {
            // Digest and size are already known from the entry, so nothing is hashed again, and
            // keep stores the new id under the old key.
            announce();
            return;
        }
        fail(f);
    });
}

// Without a journal or a known owner nothing is recorded, and the upload itself goes on as usual.
void UploadJob::keep()
{
    if (!params_.journal || !params_.owner.isKnown())
        return;
    if (entryKey_.isEmpty())
        entryKey_ = TransferJournal::newUploadKey();
    params_.journal->put(UploadEntry{entryKey_, params_.owner, params_.path, size_, modifiedMs_, sha256_, uploadId_,
                                     params_.orderId, params_.kind, params_.draft});
}

void UploadJob::dropEntry()
{
    if (params_.journal && !entryKey_.isEmpty())
        params_.journal->remove(entryKey_);
}

void UploadJob::nextPass()
{
    // Also covers an empty file: 0 >= 0 goes to verify without sending a chunk.
    if (offset_ >= size_) {
        verify();
        return;
    }
    // The transfer thread reads the piece straight from the file as it sends it.
    TransferRequest request = TransferThread::requestFor(transport_, "PUT", filePath("chunk") + QStringLiteral("?offset=%1").arg(offset_));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    request.bodyFile = params_.path;
    request.bodyOffset = offset_;
    // The last piece is what remains: with size_ 1000 and offset_ 900 at most 100 bytes are sent.
    request.bodyLength = qMin(kChunkSize, size_ - offset_);
    request.timeout = transport_.scaled(Transport::kChunkTimeout);
    request.onTimeout = Failure::timeoutAfter(Transport::kChunkTimeout);
    request.stallTime = transport_.scaled(kStallTime);
    // The chunk goes out through TransferThread and not through the transport's own get or post,
    // so its address is checked here.
    if (const std::optional<Failure> refusal = transport_.addressRefusal()) {
        fail(*refusal);
        return;
    }
    TransferListener listener;
    listener.onDone = [this](const TransferOutcome &outcome) {
        // Released first, because a 409 below can start the next chunk within this call and store
        // its handle in chunk_.
        chunk_.reset();
        if (outcome.failure && outcome.failure->kind() == Failure::Kind::File) {
            fail(*outcome.failure); // the file, not the line: going on would not help
            return;
        }
        if (outcome.failure) {
            onChunkFailed(*outcome.failure);
            return;
        }
        const int status = outcome.head.status;
        QJsonObject answer = Transport::decode(status, outcome.collected);
        // An HTTP error is no failure to the transfer thread, so it is turned into one here.
        // Anything below 400 counts as accepted, and takeOffset still demands a count.
        if (status >= 400)
            onChunkFailed(Failure::server(ApiException{status, std::move(answer)}));
        else
            onChunkAccepted(answer);
    };
    chunk_ = TransferThread::start(std::move(request), this, std::move(listener));
}

void UploadJob::onChunkAccepted(const QJsonObject &answer)
{
    if (!takeOffset(decodeUploadAnswer(answer)))
        return;
    reportProgress();
    if (offset_ >= size_) {
        verify();
        return;
    }
    // The next chunk starts from the event loop, not from inside the caller's progress
    // callback: what the caller did on hearing it (stopping everything, say) comes first.
    QMetaObject::invokeMethod(this, &UploadJob::nextPass, Qt::QueuedConnection);
}

// A failure with an API answer means the server refused, which ends the job unless it is a 409
// with a count. Anything else is taken as a broken line and leads to reconnect.
void UploadJob::onChunkFailed(const Failure &failure)
{
    if (const ApiException *refusal = failure.api()) {
        const UploadAnswer refused = decodeUploadAnswer(refusal->body);
        // A chunk at an offset the server did not expect: its count says where to go on.
        if (refusal->status == 409 && refused.hasReceived) {
            // The count may move the upload backwards: if a chunk was sent at 800 and the server
            // holds 500, the next one starts at 500.
            if (takeOffset(refused))
                nextPass();
            return;
        }
        fail(failure);
        return;
    }
    reconnect();
}

// Asks for the status once after the wait. If that request fails too, the job fails, and fail
// decides whether the entry stays for a later resume.
void UploadJob::reconnect()
{
    AppLog::write(QStringLiteral("upload"), QStringLiteral("connection lost at %1 of %2 bytes: reconnecting").arg(offset_).arg(size_));
    caller_.call(params_.onStatus, QStringLiteral("Tarmoq uzildi - qayta urinilmoqda..."));
    // With `this` as its context the timer does not fire once the job is deleted.
    QTimer::singleShot(transport_.scaled(kReconnectWait), Qt::PreciseTimer, this, [this] {
        transport_.get(filePath("status")).then(this, [this](const QJsonObject &answer) {
            if (!takeOffset(decodeUploadAnswer(answer)))
                return;
            reportProgress();
            nextPass();
        }, [this](const Failure &f) { fail(f); });
    });
}

void UploadJob::verify()
{
    caller_.call(params_.onStatus, QStringLiteral("Server tekshirmoqda..."));
    // The answer's content is not read: a request that succeeds is the confirmation.
    transport_.post(filePath("complete"), {{QStringLiteral("sha256"), sha256_}})
        .then(this, [this](const QJsonObject &) { succeed(); }, [this](const Failure &f) { fail(f); });
}

// On false the job has already failed, so callers must return without another step.
bool UploadJob::takeOffset(const UploadAnswer &answer)
{
    const std::optional<qint64> count = answer.received;
    if (!count) {
        fail(Failure::format(QStringLiteral("Server javobida \"received\" son emas")));
        return false;
    }
    offset_ = *count;
    return true;
}

void UploadJob::reportProgress()
{
    caller_.call(params_.onProgress, offset_, size_);
}

void UploadJob::succeed()
{
    AppLog::write(QStringLiteral("upload"), QStringLiteral("done: %1, %2 bytes, upload %3").arg(params_.kind).arg(size_).arg(uploadId_));
    dropEntry();
    result_.resolve(uploadId_);
    // Deferred, because this runs inside a callback of the job itself.
    deleteLater();
}

void UploadJob::fail(const Failure &failure)
{
    // A broken connection or an ended session can be resumed later; a refusal cannot.
    const bool resumable = failure.kind() == Failure::Kind::Network || failure.kind() == Failure::Kind::Timeout
                           || failure.status() == 401;
    AppLog::write(QStringLiteral("upload"), QStringLiteral("failed (%1): %2").arg(resumable ? QStringLiteral("resumable") : QStringLiteral("final"), failure.toString()));
    // A resumable failure keeps the entry, so a later start with it goes through check.
    if (!resumable)
        dropEntry();
    // Dropping the handle cancels a chunk still under way, so no late outcome reaches a settled
    // job.
    chunk_.reset();
    result_.reject(failure);
    deleteLater();
}
