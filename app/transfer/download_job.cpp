#include "transfer/download_job.h"

#include "core/app_log.h"
#include "core/background.h"
#include "transfer/file_digest.h"
#include "core/json_text.h"
#include "net/transport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr auto kHeadTimeout = 120s;

QString encodedSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// Failures of the connection itself, as opposed to an HTTP status that Qt also
// reports as an error.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

Failure writeFailure(const QFile &file)
{
    return Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(file.errorString()));
}

// The partial files that a running job writes: one writer per partial file.
QSet<QString> &claimedPartials()
{
    static QSet<QString> claimed;
    return claimed;
}

} // namespace

// The open partial file and its running digest. Only the writer's pool thread touches
// it, one job at a time; the job waits for each write before it sends the next.
struct DownloadJob::Sink {
    QFile file;
    qint64 keep = 0;      // bytes of the partial file to continue from
    bool append = false;  // continue the partial file, else write it anew
    bool opened = false;
    std::unique_ptr<Sha256Stream> digest; // only when the digest is known

    // Opens on first use: truncating or hashing a large partial file takes time too.
    std::optional<Failure> open()
    {
        if (opened)
            return std::nullopt;
        opened = true;
        if (!file.open(append ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate))
            return writeFailure(file);
        if (append) {
            if (digest && !digest->addFile(file, keep))
                return Failure::file(QStringLiteral("Faylni o'qib bo'lmadi: %1").arg(file.errorString()));
            if (!file.resize(keep) || !file.seek(keep))
                return writeFailure(file);
        }
        return std::nullopt;
    }

    WorkResult<qint64> write(const QByteArrayList &blocks)
    {
        if (const auto failure = open())
            return *failure;
        qint64 written = 0;
        for (const QByteArray &block : blocks) {
            if (file.write(block) != block.size())
                return writeFailure(file);
            if (digest)
                digest->add(block.constData(), block.size());
            written += block.size();
        }
        return written;
    }

    // The last step: what is left is written and the file closed. A complete file is
    // checked against `expectedSha256` and put in place of `target`; the result is then
    // the target, else the partial file.
    WorkResult<QString> close(const QByteArrayList &rest, bool complete, const QString &expectedSha256,
                              const QString &target)
    {
        const QString partial = file.fileName();
        const WorkResult<qint64> wrote = write(rest);
        file.close();
        if (const Failure *failure = std::get_if<Failure>(&wrote))
            return *failure;
        if (file.error() != QFileDevice::NoError)
            return writeFailure(file);
        if (!complete)
            return partial;
        if (digest && digest->finish() != expectedSha256) {
            // Bytes that are not the file: nothing of them may be continued.
            QFile::remove(partial);
            return Failure::file(QStringLiteral("Yuklab olingan fayl buzilgan (SHA-256 mos kelmadi). Qaytadan yuklab oling"));
        }
        if (QFileInfo::exists(target) && !QFile::remove(target))
            return Failure::file(QStringLiteral("Eski faylni almashtirib bo'lmadi: %1").arg(target));
        if (!QFile::rename(partial, target))
            return Failure::file(QStringLiteral("Faylni saqlab bo'lmadi: %1").arg(target));
        return target;
    }
};

Task<DownloadResult> DownloadJob::start(Transport &transport, Params params)
{
    auto *job = new DownloadJob(transport, std::move(params));
    const Task<DownloadResult> task = job->result_.task();
    job->request();
    return task;
}

void DownloadJob::abandonAll(Transport &transport)
{
    for (DownloadJob *job : transport.findChildren<DownloadJob *>(Qt::FindDirectChildrenOnly)) {
        if (job->mode_ == Mode::Done)
            continue;
        job->mode_ = Mode::Done;
        job->stopReply();
        delete job;
    }
}

DownloadJob::DownloadJob(Transport &transport, Params params)
    : QObject(&transport), transport_(transport), params_(std::move(params)), caller_(params_.context)
{
}

DownloadJob::~DownloadJob()
{
    if (claimed_)
        claimedPartials().remove(partial_);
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
    if (!claimed_) {
        QDir().mkpath(params_.folder);
        target_ = targetPath(params_.folder, params_.fileName, params_.fileId);
        partial_ = target_ + QStringLiteral(".part");
        entryKey_ = TransferJournal::downloadKey(partial_);
        if (claimedPartials().contains(partial_)) {
            fail(Failure::file(QStringLiteral("Shu nomdagi fayl hozir yuklab olinmoqda: %1").arg(QFileInfo(target_).fileName())));
            return;
        }
        claimedPartials().insert(partial_);
        claimed_ = true;
    }

    // A partial file goes on only when it is known to hold the start of this file.
    held_ = 0;
    recorded_ = -1;
    const QFileInfo partial(partial_);
    if (!restarted_ && params_.journal && partial.exists()) {
        const std::optional<DownloadEntry> entry = params_.journal->download(entryKey_);
        if (entry && partialBelongsTo(*entry, params_.owner, params_.fileId, params_.facts.size, params_.facts.sha256,
                                      partial.size())) {
            held_ = partial.size();
            recorded_ = entry->size >= 0 ? entry->size : params_.facts.size;
        }
    }

    QNetworkRequest request = transport_.authedRequest(QStringLiteral("/files/%1/download").arg(encodedSegment(params_.fileId)));
    // Ranges count stored bytes; a transfer compressed on the way would shift them.
    request.setRawHeader("Accept-Encoding", "identity");
    if (held_ > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(held_) + '-');

    mode_ = Mode::AwaitingHead;
    collected_.clear();
    arrived_ = 0;
    reply_ = transport_.client()->get(request);
    reply_->setReadBufferSize(kReadBuffer);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &DownloadJob::onHead);
    connect(reply_, &QNetworkReply::readyRead, this, &DownloadJob::onData);
    connect(reply_, &QNetworkReply::finished, this, &DownloadJob::onFinished);

    // Only the head has a deadline: a large body may take as long as it takes.
    if (!headTimer_) {
        headTimer_ = new QTimer(this);
        headTimer_->setSingleShot(true);
        headTimer_->setTimerType(Qt::PreciseTimer);
        connect(headTimer_, &QTimer::timeout, this, [this] { fail(Failure::timeoutAfter(kHeadTimeout)); });
    }
    headTimer_->start(transport_.scaled(kHeadTimeout));
}

void DownloadJob::onHead()
{
    if (mode_ != Mode::AwaitingHead || !reply_)
        return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    headTimer_->stop();
    status_ = status.toInt();
    const bool json = reply_->rawHeader("Content-Type").toLower().contains("json");
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    expected_ = length.isValid() ? length.toLongLong() : -1;
    if (status_ == 200 && !json) {
        held_ = 0;
        total_ = qMax<qint64>(0, expected_);
        startStreaming(false);
    } else if (status_ == 206) {
        if (acceptRange())
            startStreaming(true);
    } else if (status_ == 416 && held_ > 0 && !restarted_) {
        // The partial file is longer than the file now is: it cannot be continued.
        restart();
    } else {
        mode_ = Mode::Collecting;
    }
}

bool DownloadJob::acceptRange()
{
    const std::optional<ContentRange> range = parseContentRange(reply_->rawHeader("Content-Range"));
    const qint64 known = recorded_ >= 0 ? recorded_ : params_.facts.size;
    if (range && rangeContinues(*range, held_, known, expected_)) {
        total_ = range->total;
        return true;
    }
    if (restarted_) {
        fail(Failure::format(QStringLiteral("Server faylning boshqa qismini yubordi")));
        return false;
    }
    // Bytes from elsewhere than where the partial file ends, or of a file of
    // another size: appending them would make a file that never existed.
    restart();
    return false;
}

void DownloadJob::restart()
{
    stopReply();
    restarted_ = true;
    mode_ = Mode::AwaitingHead;
    dropEntry();
    const QString partial = partial_;
    runInBackground<bool>([partial] { return WorkResult<bool>(QFile::remove(partial) || !QFileInfo::exists(partial)); },
                          fileWritePool())
        .then(this, [this](bool removed) {
            if (!removed) {
                fail(Failure::file(QStringLiteral("Eski qismni o'chirib bo'lmadi: %1").arg(partial_)));
                return;
            }
            request();
        }, [this](const Failure &f) { fail(f); });
}

void DownloadJob::startStreaming(bool append)
{
    sink_ = std::make_shared<Sink>();
    sink_->file.setFileName(partial_);
    sink_->append = append;
    sink_->keep = held_;
    if (!params_.facts.sha256.isEmpty())
        sink_->digest = std::make_unique<Sha256Stream>();
    if (params_.journal && params_.owner.isKnown()) {
        const qint64 size = status_ == 206 || expected_ >= 0 ? total_ : params_.facts.size;
        params_.journal->put(DownloadEntry{entryKey_, params_.owner, params_.fileId, params_.fileName, partial_, size,
                                           params_.facts.sha256});
    }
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
    if (mode_ != Mode::Streaming || !reply_)
        return;
    // One slice per pass; the rest is taken on the next pass. What the writer has not
    // yet room for stays in the reply's bounded buffer, and Qt stops reading the
    // connection while that is full.
    if (reply_->bytesAvailable() > 0 && pendingBytes_ < kMaxPending) {
        const QByteArray block = reply_->read(std::min({reply_->bytesAvailable(), kMaxPending - pendingBytes_, kReadSlice}));
        pending_.append(block);
        pendingBytes_ += block.size();
        arrived_ += block.size();
        if (reply_->bytesAvailable() > 0 && pendingBytes_ < kMaxPending && !nextSliceQueued_) {
            nextSliceQueued_ = true;
            QMetaObject::invokeMethod(this, [this] {
                nextSliceQueued_ = false;
                onData();
            }, Qt::QueuedConnection);
        }
    }
    pump();
}

void DownloadJob::pump()
{
    if (mode_ != Mode::Streaming || writing_)
        return;
    if (pending_.isEmpty()) {
        if (bodyEnded_ && (!reply_ || reply_->bytesAvailable() == 0)) {
            if (expected_ >= 0 && arrived_ != expected_) {
                fail(Failure::network(QStringLiteral("Aloqa uzildi: fayl to'liq kelmadi")));
                return;
            }
            closeSink();
        }
        return;
    }
    writing_ = true;
    const QByteArrayList blocks = std::exchange(pending_, {});
    pendingBytes_ = 0;
    std::shared_ptr<Sink> sink = sink_;
    runInBackground<qint64>([sink, blocks] { return sink->write(blocks); }, fileWritePool())
        .then(this, [this](qint64 written) {
            writing_ = false;
            held_ += written;
            caller_.call(params_.onProgress, held_, total_);
            if (mode_ == Mode::Closing)
                closeSink();
            else
                onData();
        }, [this](const Failure &f) {
            writing_ = false;
            fail(f);
        });
}

void DownloadJob::onFinished()
{
    onData(); // the head if it came only now, and what fits of the rest
    switch (mode_) {
    case Mode::AwaitingHead:
        if (reply_ && reply_->isFinished())
            fail(Failure::network(reply_->errorString()));
        break;
    case Mode::Collecting:
        finishCollecting();
        break;
    case Mode::Streaming:
        if (reply_->error() != QNetworkReply::NoError) {
            fail(Failure::network(reply_->errorString()));
            return;
        }
        bodyEnded_ = true;
        pump();
        break;
    case Mode::Closing:
    case Mode::Done:
        break;
    }
}

void DownloadJob::closeSink()
{
    mode_ = Mode::Closing;
    if (writing_)
        return; // again once the write under way is done
    // A failure keeps what arrived: all of it goes to the partial file.
    if (failure_ && reply_) {
        while (reply_->bytesAvailable() > 0) {
            const QByteArray block = reply_->readAll();
            pending_.append(block);
        }
    }
    stopReply();
    const bool complete = !failure_;
    const QByteArrayList rest = std::exchange(pending_, {});
    pendingBytes_ = 0;
    std::shared_ptr<Sink> sink = std::exchange(sink_, nullptr);
    const QString sha = params_.facts.sha256;
    const QString target = target_;
    runInBackground<QString>([sink, rest, complete, sha, target] { return sink->close(rest, complete, sha, target); },
                             fileWritePool())
        .then(this, [this](const QString &) {
            if (failure_) {
                fail(*failure_);
                return;
            }
            dropEntry();
            succeed(DownloadResult{target_, {}});
        }, [this](const Failure &f) {
            if (!QFileInfo::exists(partial_))
                dropEntry(); // nothing of it may be continued
            fail(failure_.value_or(f));
        });
}

void DownloadJob::finishCollecting()
{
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

void DownloadJob::dropEntry()
{
    if (params_.journal && !entryKey_.isEmpty())
        params_.journal->remove(entryKey_);
}

void DownloadJob::succeed(DownloadResult result)
{
    AppLog::write(QStringLiteral("download"), QStringLiteral("done: file %1").arg(params_.fileId));
    finish();
    result_.resolve(std::move(result));
}

void DownloadJob::fail(const Failure &failure)
{
    if (mode_ == Mode::Done)
        return;
    if (sink_) {
        // The file is closed first; the task fails after that.
        if (!failure_)
            failure_ = failure;
        closeSink();
        return;
    }
    AppLog::write(QStringLiteral("download"), QStringLiteral("failed: file %1: %2").arg(params_.fileId, failure.toString()));
    finish();
    result_.reject(failure);
}

// Ends the job before its outcome is told, so that whoever hears of it may start the
// same download again at once: the partial file is no longer claimed by then.
void DownloadJob::finish()
{
    mode_ = Mode::Done;
    if (headTimer_)
        headTimer_->stop();
    stopReply();
    if (std::exchange(claimed_, false))
        claimedPartials().remove(partial_);
    deleteLater();
}

void DownloadJob::stopReply()
{
    if (headTimer_)
        headTimer_->stop();
    if (reply_) {
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
}
