/*
 * Reads a file piece by piece on a pool thread, one read at a time, and delivers the bytes on the
 * GUI thread. Each finished read returns to serve(), which compares it with the piece that was
 * asked for. readAhead() fetches a range early, so a later piece() with the same offset and length
 * finds it ready or under way.
 */
#include "chunk_reader.h"

#include "background.h"

namespace {

// Exactly `length` bytes at `offset`, or a failure. Runs on a pool thread.
WorkResult<QByteArray> readPiece(QFile *file, qint64 offset, qint64 length)
{
    if (!file->seek(offset))
        return Failure::file(QStringLiteral("Faylni o'qib bo'lmadi: %1").arg(file->errorString()));
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        // One read may return less than asked: of 100 bytes, 60 may come first and 40 next. Zero
        // before the full length means that the file now ends earlier.
        const qint64 n = file->read(bytes.data() + got, length - got);
        if (n < 0)
            return Failure::file(QStringLiteral("Faylni o'qib bo'lmadi: %1").arg(file->errorString()));
        if (n == 0)
            return Failure::file(QStringLiteral("Fayl yuklash davomida qisqardi"));
        got += n;
    }
    return bytes;
}

} // namespace

ChunkReader::ChunkReader(QObject *parent) : QObject(parent) {}

ChunkReader::~ChunkReader()
{
    Q_ASSERT_X(!running_, "ChunkReader", "destroyed while a read runs; close() first");
}

std::optional<Failure> ChunkReader::open(const QString &path)
{
    file_ = std::make_unique<QFile>(path);
    if (file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const Failure failure = Failure::file(QStringLiteral("Faylni ochib bo'lmadi: %1").arg(file_->errorString()));
    file_.reset();
    return failure;
}

Task<QByteArray> ChunkReader::piece(qint64 offset, qint64 length)
{
    // There is room for one request, so the caller waits for a piece to settle before asking for
    // the next.
    wantedSource_ = TaskSource<QByteArray>();
    wanted_.emplace(offset, length);
    serve();
    return wantedSource_.task();
}

void ChunkReader::readAhead(qint64 offset, qint64 length)
{
    // Only a hint: it is dropped while a read runs, while a result waits to be collected, and once
    // closing has begun.
    if (!running_ && !read_ && !closing_ && file_)
        start(offset, length);
}

void ChunkReader::start(qint64 offset, qint64 length)
{
    // An empty result marks the read as still under way.
    read_ = Read{offset, length, std::nullopt};
    running_ = true;
    // The file is touched by one read at a time, and closed only when none runs.
    QFile *file = file_.get();
    runInBackground<QByteArray>([file, offset, length] { return readPiece(file, offset, length); })
        .then(this, [this](const QByteArray &bytes) {
            running_ = false;
            read_->result = bytes;
            closing_ ? closeNow() : serve();
        }, [this](const Failure &failure) {
            running_ = false;
            read_->result = failure;
            closing_ ? closeNow() : serve();
        });
}

void ChunkReader::serve()
{
    if (!wanted_)
        return;
    if (read_ && read_->offset == wanted_->first && read_->length == wanted_->second) {
        if (!read_->result)
            return; // still reading it
        // The state is cleared before the task settles, because the receiver may ask for the next
        // piece straight away.
        const std::variant<QByteArray, Failure> result = std::move(*read_->result);
        read_.reset();
        wanted_.reset();
        if (const Failure *failure = std::get_if<Failure>(&result))
            wantedSource_.reject(*failure);
        else
            wantedSource_.resolve(std::get<QByteArray>(result));
        return;
    }
    if (running_)
        return; // a read of another piece ends first
    if (!file_) {
        wanted_.reset();
        wantedSource_.reject(Failure::file(QStringLiteral("Fayl ochilmagan")));
        return;
    }
    // Replaces a finished read of another range, whose bytes are dropped.
    start(wanted_->first, wanted_->second);
}

Task<void> ChunkReader::close()
{
    closing_.emplace();
    const Task<void> task = closing_->task();
    // With a read under way, its completion calls closeNow() instead, since the pool thread still
    // uses the file.
    if (!running_)
        closeNow();
    return task;
}

void ChunkReader::closeNow()
{
    file_.reset();
    read_.reset();
    closing_->resolve();
}
