// The transfer answers: the upload's announce, status, chunk and refusal counts, a
// download's head (its range) and JSON answer, and an order's file facts.

#include "fuzz_input.h"

#include "transfer/download_job.h"
#include "transfer/transfer.h"
#include "transfer/transfer_thread.h"

namespace {

qint64 countFrom(double number)
{
    // Converting a double outside the qint64 range is undefined, so the limit stays below 2^63
    // (about 9.22e18). NaN, infinities and 1e308 become -1, 12.9 becomes 12, and smaller negative
    // numbers pass through.
    return std::isfinite(number) && std::abs(number) < 9e18 ? qint64(number) : -1;
}

} // namespace

// No result is compared with an expected one: the readers only have to get through the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const FuzzInput input = readFuzzInput(data, size);

    for (const QJsonObject &object : input.objects()) {
        const UploadAnswer answer = decodeUploadAnswer(object);
        sink(answer.uploadId);
        sink(double(answer.received.value_or(-1)) + answer.complete + answer.hasReceived);
        if (const std::optional<QString> note = telegramNoteOf(object))
            sink(*note);
        const FileFacts facts = fileFactsOf(object);
        sink(facts.sha256);
        sink(double(facts.size));
    }
    // Every gathered value is tried, so texts, lists and nulls reach the count reader as well as
    // numbers.
    for (const QJsonValue &value : input.values)
        sink(double(receivedCountOf(value).value_or(-1)));
    for (const int status : {200, 206, 404, 416, 500})
        sink(downloadRefusalOf(status, input.bytes).size());

    // The head of a download answer: its range as sent, and as texts of the answer.
    QList<QByteArray> ranges{input.bytes.left(256)};
    for (qsizetype i = 0; i < qMin<qsizetype>(input.texts.size(), 8); ++i)
        ranges.append(input.texts.at(i).toUtf8().left(256));
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const QByteArray &range = ranges.at(i);
        // Three neighbouring numbers serve as the sizes, cycling past the end. Input that is not
        // JSON has only the fixed numbers, so i = 0 takes -0.0, 1e308 and -1e308: held 0, total
        // -1, length -1.
        const qint64 held = countFrom(input.number(i));
        const qint64 total = countFrom(input.number(i + 1));
        const qint64 length = countFrom(input.number(i + 2));
        if (const std::optional<ContentRange> parsed = parseContentRange(range))
            sink(rangeContinues(*parsed, held, total, length) ? 1.0 : 0.0);
        for (const int status : {200, 206, 304, 416}) {
            // Odd rounds put the range text where even ones put "application/json", and the plan's
            // last flag is set every third round. The two cycles differ, so four ranges (i = 0 to
            // 3) cover all four pairings.
            const TransferHead head{status, i % 2 ? range : QByteArray("application/json"), length, range};
            const DownloadJob::Plan plan{QStringLiteral("/tmp/a.part"), QStringLiteral("/tmp/a"), input.text(i), held,
                                         total, i % 3 == 0};
            const BodyPlan body = DownloadJob::planBody(head, plan);
            sink(double(body.total) + int(body.kind) + body.append + double(body.keep));
        }
    }
    for (qsizetype i = 0; i < qMin<qsizetype>(input.texts.size(), 8); ++i) {
        sink(lastPathComponent(input.text(i)));
        sink(DownloadJob::targetPath(QStringLiteral("/tmp/downloads"), input.text(i), input.text(i + 1)));
    }
    for (qsizetype i = 0; i < input.numbers.size(); ++i) {
        const qint64 n = countFrom(input.number(i));
        sink(fmtBytes(n));
        // A new state for each number, so nothing carries over from the previous round. Upload,
        // download and status calls all act on this one state before its label and progress are
        // read.
        TransferState state;
        state.uploadStarted();
        state.onUploadProgress(n, countFrom(input.number(i + 1)));
        state.onDownloadProgress(n, countFrom(input.number(i + 1)));
        state.onUploadStatus(input.text(i));
        sink(state.label);
        sink(state.progress);
    }
    return 0;
}
