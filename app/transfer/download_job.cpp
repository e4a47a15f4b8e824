#include "transfer/download_job.h"

#include "core/app_log.h"
#include "core/background.h"
#include "core/json_text.h"
#include "net/transport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>


using namespace std::chrono_literals;

namespace {

constexpr auto kHeadTimeout = 120s;
constexpr auto kStallTime = 120s;

QString encodedSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// The partial files that a running job writes: one writer per partial file.
QSet<QString> &claimedPartials()
{
    static QSet<QString> claimed;
    return claimed;
}

} // namespace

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
        // The partial file is closed, with what arrived, before the job lets go of it.
        if (job->call_)
            job->call_->cancelAndWait();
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

BodyPlan DownloadJob::planBody(const TransferHead &head, const Plan &plan)
{
    BodyPlan body;
    body.partial = plan.partial;
    body.target = plan.target;
    body.sha256 = plan.sha256;
    const bool json = head.contentType.toLower().contains("json");
    if (head.status == 200 && !json) {
        body.kind = BodyPlan::Kind::File;
        body.total = qMax<qint64>(0, head.contentLength);
    } else if (head.status == 206) {
        const std::optional<ContentRange> range = parseContentRange(head.contentRange);
        // Bytes from elsewhere than where the partial file ends, or of a file of
        // another size: appending them would make a file that never existed.
        if (range && rangeContinues(*range, plan.held, plan.knownSize, head.contentLength)) {
            body.kind = BodyPlan::Kind::File;
            body.append = true;
            body.keep = plan.held;
            body.total = range->total;
        } else {
            body.kind = BodyPlan::Kind::Stop;
        }
    } else if (head.status == 416 && plan.held > 0 && !plan.restarted) {
        // The partial file is longer than the file now is: it cannot be continued.
        body.kind = BodyPlan::Kind::Stop;
    }
    return body;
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

    TransferRequest request = TransferThread::requestFor(
        transport_, "GET", QStringLiteral("/files/%1/download").arg(encodedSegment(params_.fileId)));
    // Ranges count stored bytes; a transfer compressed on the way would shift them.
    request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
    if (held_ > 0)
        request.headers.append(qMakePair(QByteArray("Range"), "bytes=" + QByteArray::number(held_) + '-'));
    // Only the head has a deadline: a large body may take as long as it takes, as
    // long as it moves.
    request.headTimeout = transport_.scaled(kHeadTimeout);
    request.onTimeout = Failure::timeoutAfter(kHeadTimeout);
    request.stallTime = transport_.scaled(kStallTime);
    const Plan plan{partial_, target_, params_.facts.sha256, held_,
                    recorded_ >= 0 ? recorded_ : params_.facts.size, restarted_};
    request.planBody = [plan](const TransferHead &head) { return planBody(head, plan); };

    TransferListener listener;
    listener.onStreaming = [this](const TransferHead &head, const BodyPlan &body) { onStreaming(head, body); };
    listener.onProgress = [this](qint64 done, qint64 total) { caller_.call(params_.onProgress, done, total); };
    listener.onDone = [this](const TransferOutcome &outcome) { onDone(outcome); };
    mode_ = Mode::Requesting;
    call_ = TransferThread::start(std::move(request), this, std::move(listener));
}

void DownloadJob::onStreaming(const TransferHead &head, const BodyPlan &body)
{
    mode_ = Mode::Streaming;
    if (params_.journal && params_.owner.isKnown()) {
        // The size the server gave, else the caller's.
        const qint64 size = body.append || head.contentLength >= 0 ? body.total : params_.facts.size;
        params_.journal->put(DownloadEntry{entryKey_, params_.owner, params_.fileId, params_.fileName, partial_, size,
                                           params_.facts.sha256});
    }
}

void DownloadJob::onDone(const TransferOutcome &outcome)
{
    call_.reset();
    if (outcome.failure) {
        if (outcome.body == BodyPlan::Kind::File && !QFileInfo::exists(partial_))
            dropEntry(); // nothing of it may be continued
        fail(*outcome.failure);
        return;
    }
    switch (outcome.body) {
    case BodyPlan::Kind::File:
        dropEntry();
        succeed(DownloadResult{outcome.file, {}});
        return;
    case BodyPlan::Kind::Stop:
        if (outcome.head.status == 206 && restarted_)
            fail(Failure::format(QStringLiteral("Server faylning boshqa qismini yubordi")));
        else
            restart();
        return;
    case BodyPlan::Kind::Collect:
        finishCollecting(outcome.head.status, outcome.collected);
        return;
    }
}

void DownloadJob::restart()
{
    restarted_ = true;
    mode_ = Mode::Requesting;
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

void DownloadJob::finishCollecting(int status, const QByteArray &body)
{
    if (status == 200) {
        const QJsonObject answer = Transport::decode(status, body);
        if (const std::optional<QString> note = telegramNoteOf(answer)) {
            succeed(DownloadResult{{}, *note});
        } else {
            fail(Failure::server(ApiException{status, answer}));
        }
        return;
    }
    fail(Failure::server(ApiException{status, downloadRefusalOf(status, body)}));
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
    AppLog::write(QStringLiteral("download"), QStringLiteral("failed: file %1: %2").arg(params_.fileId, failure.toString()));
    finish();
    result_.reject(failure);
}

// Ends the job before its outcome is told, so that whoever hears of it may start the
// same download again at once: the partial file is no longer claimed by then.
void DownloadJob::finish()
{
    mode_ = Mode::Done;
    call_.reset();
    if (std::exchange(claimed_, false))
        claimedPartials().remove(partial_);
    deleteLater();
}
