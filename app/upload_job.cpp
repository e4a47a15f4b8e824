/*
 * Uploads one file as a chain of asynchronous steps, each started from the callback of the one
 * before. size_ is fixed at the start, and offset_ is overwritten with the server's count after
 * each answer that carries one; nextPass compares the two to choose between another chunk and
 * verification. While a chunk is being sent, the reader already fetches the following one. Both
 * endings go through closeFile before the task settles and the job deletes itself.
 */
#include "upload_job.h"

#include "api.h"
#include "chunk_reader.h"
#include "json_text.h"
#include "upload_connection.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto kReconnectWait = 3s;

// Counts above 2^53 are not exact in JSON numbers; no file comes near.
constexpr double kLargestCount = 9007199254740992.0;

// A byte count of the server as an offset, or nothing when it is not a usable number.
std::optional<qint64> countOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double count = value.toDouble();
    // Checked before the cast, because converting NaN or an out-of-range double to an integer is
    // undefined. A fraction is cut off: 10.5 becomes 10.
    if (!std::isfinite(count) || count < 0 || count > kLargestCount)
        return std::nullopt;
    return qint64(count);
}

} // namespace

Task<QString> UploadJob::start(Api &api, Params params)
{
    auto *job = new UploadJob(api, std::move(params));
    // The task is taken before hash() runs, since a missing file makes hash() fail at once and
    // fail() ends in the job's deletion.
    const Task<QString> task = job->result_.task();
    job->hash();
    return task;
}

// caller_ reads the member params_, as the parameter has been moved from by then; this relies on
// params_ being declared before caller_.
UploadJob::UploadJob(Api &api, Params params)
    : QObject(&api), api_(api), params_(std::move(params)), caller_(params_.context)
{
}

UploadJob::~UploadJob() = default;

QString UploadJob::filePath(const char *tail) const
{
    // Encoding keeps an id such as "a/b" one path segment, a%2Fb. Both values go into a single
    // arg() call, because a second chained arg() would take the %2 in that text for its place
    // marker.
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
    // Announcement, chunk lengths and the end test all use this size; it is not read again later.
    size_ = info.size();
    caller_.call(params_.onStatus, QStringLiteral("Fayl tekshirilmoqda (sha256)..."));
    api_.sha256File(params_.path).then(this, [this](const QString &digest) {
        sha256_ = digest;
        announce();
    }, [this](const Failure &f) { fail(f); });
}

void UploadJob::announce()
{
    JsonBody body{{QStringLiteral("name"), QFileInfo(params_.path).fileName()},
                  {QStringLiteral("size"), size_},
                  {QStringLiteral("kind"), params_.kind},
                  {QStringLiteral("sha256"), sha256_}};
    if (params_.orderId)
        body.add(QStringLiteral("order_id"), *params_.orderId);
    api_.post(QStringLiteral("/files/init"), body).then(this, [this](const QJsonObject &answer) {
        const QJsonValue id = answer.value(QLatin1String("upload_id"));
        if (!id.isString()) {
            fail(Failure::format(QStringLiteral("Server javobida \"upload_id\" yo'q")));
            return;
        }
        uploadId_ = id.toString();
        const QJsonValue received = answer.value(QLatin1String("received"));
        // An absent count means a fresh upload, but a present one that is unusable fails the job.
        // With 8388608 here, sending starts at the second chunk.
        if (isMissing(received))
            offset_ = 0;
        else if (!takeOffset(received))
            return;
        openFile();
    }, [this](const Failure &f) { fail(f); });
}

void UploadJob::openFile()
{
    // An empty file also ends up here, as 0 >= 0: no chunk is sent and no reader is made.
    if (offset_ >= size_) {
        verify(); // the server already holds the whole file
        return;
    }
    reader_ = std::make_unique<ChunkReader>();
    if (const std::optional<Failure> failure = reader_->open(params_.path)) {
        fail(*failure);
        return;
    }
    nextPass();
}

void UploadJob::nextPass()
{
    if (offset_ >= size_) {
        verify();
        return;
    }
    // A 20 MiB file goes out as 8, 8 and 4 MiB from offsets 0, 8388608 and 16777216, provided the
    // server confirms each chunk in full.
    const qint64 length = qMin(kChunkSize, size_ - offset_);
    reader_->piece(offset_, length).then(this, [this, length](const QByteArray &bytes) {
        sendChunk(bytes);
        // The next chunk is read while this one is on the wire.
        const qint64 next = offset_ + length;
        // Only a guess that the whole chunk will be accepted; nextPass still asks for the piece at
        // whatever offset the server reports. Nothing is read ahead after the last chunk.
        if (next < size_)
            reader_->readAhead(next, qMin(kChunkSize, size_ - next));
    }, [this](const Failure &f) { fail(f); });
}

void UploadJob::sendChunk(const QByteArray &bytes)
{
    const QString path = filePath("chunk") + QStringLiteral("?offset=%1").arg(offset_);
    // Made for the first chunk and kept for the later ones, until closeFile drops it.
    if (!connection_)
        connection_ = std::make_unique<UploadConnection>();
    api_.putBytes(path, bytes, *connection_).then(this, [this](const QJsonObject &answer) { onChunkAccepted(answer); },
                                    [this](const Failure &f) { onChunkFailed(f); });
}

void UploadJob::onChunkAccepted(const QJsonObject &answer)
{
    if (!takeOffset(answer.value(QLatin1String("received"))))
        return;
    reportProgress();
    nextPass();
}

void UploadJob::onChunkFailed(const Failure &failure)
{
    // Set when the server answered with a refusal. A 409 with a count resumes from there at once,
    // without reporting progress; any other refusal is final. A failure with no answer behind it,
    // such as a time-out, leads to reconnect.
    if (const ApiException *refusal = failure.api()) {
        const QJsonValue received = refusal->body.value(QLatin1String("received"));
        // A chunk at an offset the server did not expect: its count says where to go on.
        if (refusal->status == 409 && !isMissing(received)) {
            if (takeOffset(received))
                nextPass();
            return;
        }
        fail(failure);
        return;
    }
    reconnect();
}

void UploadJob::reconnect()
{
    caller_.call(params_.onStatus, QStringLiteral("Tarmoq uzildi - qayta urinilmoqda..."));
    QTimer::singleShot(api_.scaled(kReconnectWait), Qt::PreciseTimer, this, [this] {
        // The lost chunk may have been stored before the connection broke, so the count is asked
        // for rather than assumed. If this request fails too, the job ends; there is no second
        // wait.
        api_.get(filePath("status")).then(this, [this](const QJsonObject &answer) {
            if (!takeOffset(answer.value(QLatin1String("received"))))
                return;
            reportProgress();
            nextPass();
        }, [this](const Failure &f) { fail(f); });
    });
}

void UploadJob::verify()
{
    // The file is closed before the long wait for the server's check.
    closeFile().then(this, [this] {
        caller_.call(params_.onStatus, QStringLiteral("Server tekshirmoqda..."));
        api_.post(filePath("complete"), {{QStringLiteral("sha256"), sha256_}})
            .then(this, [this](const QJsonObject &) { succeed(); }, [this](const Failure &f) { fail(f); });
    }, [this](const Failure &f) { fail(f); });
}

Task<void> UploadJob::closeFile()
{
    connection_.reset();
    // There is no reader when the job fails before openFile makes one, or when the server already
    // had everything.
    if (!reader_)
        return Task<void>::resolved();
    return reader_->close();
}

bool UploadJob::takeOffset(const QJsonValue &received)
{
    const std::optional<qint64> count = countOf(received);
    if (!count) {
        fail(Failure::format(QStringLiteral("Server javobida \"received\" son emas")));
        return false;
    }
    // The count may be lower than before, which sends those bytes again, or above size_, which
    // nextPass treats as complete. On false the job has already failed, so callers just return.
    offset_ = *count;
    return true;
}

void UploadJob::reportProgress()
{
    caller_.call(params_.onProgress, offset_, size_);
}

void UploadJob::succeed()
{
    // Reached only from verify, so the file is closed by now.
    result_.resolve(uploadId_);
    deleteLater();
}

// The failure is captured by value, since the caller's reference may be gone by the time closing
// finishes.
void UploadJob::fail(const Failure &failure)
{
    // Settled only once the file is closed: a read may still be running.
    closeFile().then(this, [this, failure] {
        result_.reject(failure);
        deleteLater();
    }, [this](const Failure &) {});
}
