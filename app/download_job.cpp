/*
 * Fetches one file over HTTP into a partial file beside the target and renames it into place once
 * the body is complete. Reply signals drive the job through mode_, from waiting for the head to
 * streaming or collecting, then Done. Bytes already in the partial file decide whether a range is
 * requested, and the status of the answer decides whether they are kept. Endings go through
 * succeed() or fail(), which settle the task and then call finish() to release the reply and the
 * job.
 */
#include "download_job.h"

#include "transport.h"
#include "json_text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

constexpr auto kHeadTimeout = 120s;

// Slashes are encoded too, so an id stays a single path segment: "a/b" becomes "a%2Fb".
QString encodedSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// Failures of the connection itself, as opposed to an HTTP status that Qt also
// reports as an error.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers connection errors from 1 to 99; the proxy group starts at 101, and content errors
    // such as 203 for a missing resource lie above it.
    return error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

} // namespace

Task<DownloadResult> DownloadJob::start(Transport &transport, Params params)
{
    auto *job = new DownloadJob(transport, std::move(params));
    // The task shares its state with result_, so the caller can still receive the outcome after
    // the job has deleted itself, even when request() fails at once.
    const Task<DownloadResult> task = job->result_.task();
    job->request();
    return task;
}

// The parent is the transport, not the caller's context, so a closed page does not stop the
// transfer.
DownloadJob::DownloadJob(Transport &transport, Params params)
    : QObject(&transport), transport_(transport), params_(std::move(params)), caller_(params_.context)
{
}

QString DownloadJob::targetPath(const QString &folder, const QString &fileName, const QString &fileId)
{
    QString name = lastPathComponent(fileName);
    if (name.isEmpty()) {
        const QString id = lastPathComponent(fileId);
        name = id.isEmpty() ? QStringLiteral("fayl") : QStringLiteral("fayl_%1").arg(id);
    }
    return QDir(folder).filePath(name);
}

void DownloadJob::request()
{
    if (const std::optional<Failure> refusal = transport_.addressRefusal()) {
        fail(*refusal);
        return;
    }
    QDir().mkpath(params_.folder);
    target_ = targetPath(params_.folder, params_.fileName, params_.fileId);
    partial_ = target_ + QStringLiteral(".part");
    const QFileInfo partial(partial_);
    held_ = partial.exists() ? partial.size() : 0;

    QNetworkRequest request = transport_.authedRequest(QStringLiteral("/files/%1/download").arg(encodedSegment(params_.fileId)));
    // Ranges count stored bytes; a transfer compressed on the way would shift them.
    request.setRawHeader("Accept-Encoding", "identity");
    // The held size is also the index of the first missing byte: with 1000 bytes on disk the
    // header asks for "bytes=1000-".
    if (held_ > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(held_) + '-');

    reply_ = transport_.client()->get(request);
    reply_->setReadBufferSize(kReadBuffer);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &DownloadJob::onHead);
    connect(reply_, &QNetworkReply::readyRead, this, &DownloadJob::onData);
    connect(reply_, &QNetworkReply::finished, this, &DownloadJob::onFinished);

    // Only the head has a deadline: a large body may take as long as it takes.
    headTimer_ = new QTimer(this);
    headTimer_->setSingleShot(true);
    headTimer_->setTimerType(Qt::PreciseTimer);
    connect(headTimer_, &QTimer::timeout, this, [this] { fail(Failure::timeoutAfter(kHeadTimeout)); });
    headTimer_->start(transport_.scaled(kHeadTimeout));
}

void DownloadJob::onHead()
{
    // Both metaDataChanged and onData() lead here, possibly more than once; only the first usable
    // head may choose the mode, or the partial file would be opened again in mid-stream.
    if (mode_ != Mode::AwaitingHead || !reply_)
        return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status the mode stays AwaitingHead, which onFinished() reports as a network
    // failure.
    if (!status.isValid())
        return;
    headTimer_->stop();
    status_ = status.toInt();
    const bool json = reply_->rawHeader("Content-Type").toLower().contains("json");
    if (status_ == 200 && !json) {
        // A 200 carries the file from its first byte even if a range was requested, so appending
        // would repeat the beginning.
        held_ = 0;
        openPartial(QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (status_ == 206) {
        openPartial(QIODevice::WriteOnly | QIODevice::Append);
    } else {
        mode_ = Mode::Collecting;
    }
}

void DownloadJob::openPartial(QIODevice::OpenMode mode)
{
    file_ = std::make_unique<QFile>(partial_);
    // Unbuffered, so a write error such as a full disk shows up at the write itself and not only
    // at close.
    if (!file_->open(mode | QIODevice::Unbuffered)) {
        fail(Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(file_->errorString())));
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // For a 206 the length covers only the remainder: 1000 held and 500 announced give a total of
    // 1500. Without the header, total_ is just the bytes held at the start.
    expected_ = length.isValid() ? length.toLongLong() : -1;
    total_ = held_ + qMax<qint64>(0, expected_);
    mode_ = Mode::Streaming;
}

void DownloadJob::onData()
{
    if (mode_ == Mode::AwaitingHead)
        onHead();
    if (mode_ == Mode::Collecting) {
        collected_ += reply_->readAll();
        return;
    }
    // If opening the partial file failed inside onHead(), the mode is already Done and file_ is
    // gone.
    if (mode_ != Mode::Streaming)
        return;
    bool wrote = false;
    while (reply_->bytesAvailable() > 0) {
        const QByteArray block = reply_->read(kReadBuffer);
        if (file_->write(block) != block.size()) {
            // fail() resets file_, so the loop must be left right after it.
            fail(Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(file_->errorString())));
            return;
        }
        held_ += block.size();
        arrived_ += block.size();
        wrote = true;
    }
    // Progress is reported once per call, after all waiting blocks are written, not for each
    // block.
    if (wrote)
        caller_.call(params_.onProgress, held_, total_);
}

void DownloadJob::onFinished()
{
    onData(); // what is left in the buffer, and the head if it came only now
    switch (mode_) {
    case Mode::AwaitingHead:
        fail(Failure::network(reply_->errorString()));
        break;
    case Mode::Collecting:
        finishCollecting();
        break;
    case Mode::Streaming:
        finishStreaming();
        break;
    // The onData() call above failed to open or write the file and has already settled the task.
    case Mode::Done:
        break;
    }
}

void DownloadJob::finishStreaming()
{
    if (reply_->error() != QNetworkReply::NoError) {
        fail(Failure::network(reply_->errorString()));
        return;
    }
    // Compared with arrived_ and not held_, because the length counts this answer alone: resuming
    // at 1000 with 500 announced needs exactly 500 arrived bytes.
    if (expected_ >= 0 && arrived_ != expected_) {
        fail(Failure::network(QStringLiteral("Aloqa uzildi: fayl to'liq kelmadi")));
        return;
    }
    file_->close();
    if (file_->error() != QFileDevice::NoError) {
        fail(Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(file_->errorString())));
        return;
    }
    file_.reset();
    // QFile::rename refuses to overwrite, so an old target has to go first. By now the partial
    // file is complete and closed, and it stays on disk if the removal fails.
    if (QFileInfo::exists(target_) && !QFile::remove(target_)) {
        fail(Failure::file(QStringLiteral("Eski faylni almashtirib bo'lmadi: %1").arg(target_)));
        return;
    }
    if (!QFile::rename(partial_, target_)) {
        fail(Failure::file(QStringLiteral("Faylni saqlab bo'lmadi: %1").arg(target_)));
        return;
    }
    succeed(DownloadResult{target_, {}});
}

void DownloadJob::finishCollecting()
{
    // Qt also sets an error for statuses such as 404. Those must pass this check so that the
    // collected body can supply the message.
    if (isTransportError(reply_->error())) {
        fail(Failure::network(reply_->errorString()));
        return;
    }
    if (status_ == 200) {
        const QJsonObject answer = Transport::decode(status_, collected_);
        if (isTrue(answer.value(QLatin1String("sent_to_telegram")))) {
            const QString note = textOf(answer.value(QLatin1String("note")));
            succeed(DownloadResult{{}, note.isEmpty() ? QStringLiteral("Fayl Telegram botingizga yuborildi") : note});
        } else {
            fail(Failure::server(ApiException{status_, answer}));
        }
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(collected_);
    const QJsonObject body = document.isObject()
        ? document.object()
        : QJsonObject{{QStringLiteral("error"), QStringLiteral("Yuklab olish xatosi (%1)").arg(status_)}};
    fail(Failure::server(ApiException{status_, body}));
}

void DownloadJob::succeed(DownloadResult result)
{
    result_.resolve(std::move(result));
    finish();
}

void DownloadJob::fail(const Failure &failure)
{
    result_.reject(failure);
    finish();
}

void DownloadJob::finish()
{
    mode_ = Mode::Done;
    if (headTimer_)
        headTimer_->stop();
    if (reply_) {
        // abort() can emit finished() before it returns; disconnecting first keeps that from
        // re-entering onFinished() on a job that is already done.
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
        reply_->deleteLater();
    }
    file_.reset(); // a partial file stays on disk for the next resume
    // Deletion is deferred because this can run inside a slot called by the reply or the timer,
    // and callers up the stack still read members such as mode_.
    deleteLater();
}
