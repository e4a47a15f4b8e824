/*
 * Holds the pure rules of a transfer: reading server answers and headers, formatting sizes and
 * names, and updating the progress state. The download job takes its final file name, its Telegram
 * note and its refusal text from here. It also decides with parseContentRange and then
 * rangeContinues whether a partial answer may be appended to the bytes already on disk. Unusable
 * input gives an empty optional, an empty string or an unset fact rather than an error.
 */
#include "transfer/transfer.h"

#include "core/json_text.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kGiB = 1024 * kMiB;

// n / unit in tenths, rounded half up, in integers so that no binary fraction
// tips a half the wrong way and no product overflows.
qint64 tenthsOf(qint64 n, qint64 unit)
{
    const qint64 whole = n / unit;
    const qint64 rest = n % unit;
    return whole * 10 + (rest * 10 + unit / 2) / unit;
}

QString oneDecimal(qint64 n, qint64 unit, const char *suffix)
{
    const qint64 tenths = tenthsOf(n, unit);
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(suffix));
}

// A share between 0 and 1; nothing is known of a total below 1.
double shareOf(qint64 done, qint64 total)
{
    if (total < 1)
        return 0;
    return qBound(0.0, double(done) / double(total), 1.0);
}

// Counts above 2^53 are not exact in JSON numbers; no file comes near.
constexpr double kLargestCount = 9007199254740992.0;

} // namespace

std::optional<qint64> receivedCountOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double count = value.toDouble();
    // The range is checked before the cast, because converting a double that qint64 cannot hold is
    // undefined. A fraction passes and is cut off, so 12.7 gives 12.
    if (!std::isfinite(count) || count < 0 || count > kLargestCount)
        return std::nullopt;
    return qint64(count);
}

UploadAnswer decodeUploadAnswer(const QJsonObject &answer)
{
    const JsonRow row(answer);
    UploadAnswer decoded;
    const QJsonValue id = row.value("upload_id");
    if (id.isString())
        decoded.uploadId = id.toString();
    decoded.complete = row.flag("complete");
    // Kept apart from the value, so that a caller can tell an answer without the field from one
    // whose count is unusable.
    decoded.hasReceived = row.has("received");
    decoded.received = receivedCountOf(row.value("received"));
    return decoded;
}

std::optional<QString> telegramNoteOf(const QJsonObject &answer)
{
    const JsonRow row(answer);
    // No note means the answer did not announce a delivery by Telegram; the download job then
    // treats a JSON answer with status 200 as a failure.
    if (!row.flag("sent_to_telegram"))
        return std::nullopt;
    const QString note = row.text("note");
    return note.isEmpty() ? QStringLiteral("Fayl Telegram botingizga yuborildi") : note;
}

QJsonObject downloadRefusalOf(int status, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not a JSON object, such as an HTML error page or an empty one, is replaced by
    // an object of the same shape that carries the status.
    return document.isObject()
        ? document.object()
        : QJsonObject{{QStringLiteral("error"), QStringLiteral("Yuklab olish xatosi (%1)").arg(status)}};
}

QString fmtBytes(qint64 n)
{
    if (n >= kGiB)
        return oneDecimal(n, kGiB, "GB");
    if (n >= kMiB)
        return oneDecimal(n, kMiB, "MB");
    // Rounds to whole kilobytes: 1535 leaves a rest of 511, and 1022 is below 1024, so it shows 1
    // KB, while 1536 shows 2 KB.
    if (n >= kKiB)
        return QStringLiteral("%1 KB").arg(n / kKiB + ((n % kKiB) * 2 >= kKiB ? 1 : 0));
    return QStringLiteral("%1 B").arg(n);
}

QString lastPathComponent(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\:]"));
    const QString last = name.split(separators).last();
    const QString bare = last.trimmed();
    // The trimmed copy serves just this test, so " .. " is refused as well; a usable name is
    // returned with its spaces kept.
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return {};
    return last;
}

void TransferState::uploadStarted()
{
    busy = true;
    progress = 0;
    label = QStringLiteral("Tayyorlanmoqda...");
}

void TransferState::onUploadStatus(const QString &text)
{
    label = text;
}

void TransferState::onUploadProgress(qint64 sent, qint64 total)
{
    // While the total is still 0 the share stays 0, which avoids a division by zero.
    progress = shareOf(sent, total);
    label = QStringLiteral("Yuklanmoqda: %1 / %2").arg(fmtBytes(sent), fmtBytes(total));
}

void TransferState::downloadStarted()
{
    busy = true;
    progress = 0;
}

void TransferState::onDownloadProgress(qint64 received, qint64 total)
{
    progress = shareOf(received, total);
    label = QStringLiteral("%1 / %2").arg(fmtBytes(received), fmtBytes(total));
}

void TransferState::finished()
{
    busy = false;
}

FileFacts fileFactsOf(const QJsonObject &fileEntry)
{
    FileFacts facts;
    const std::optional<qint64> size = integerOf(fileEntry.value(QLatin1String("size_bytes")));
    // A missing or negative size leaves the field at its default, so it is not taken for a known
    // size.
    if (size && *size >= 0)
        facts.size = *size;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QString digest = fileEntry.value(QLatin1String("sha256")).toString().trimmed().toLower();
    // The digest is lowercased first, so uppercase hex is accepted; text of another length or
    // alphabet is dropped.
    if (hex.match(digest).hasMatch())
        facts.sha256 = digest;
    return facts;
}

std::optional<ContentRange> parseContentRange(const QByteArray &value)
{
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d{1,18})-(\\d{1,18})/(\\d{1,18}|\\*)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return std::nullopt;
    ContentRange range{m.captured(1).toLongLong(), m.captured(2).toLongLong(), -1};
    if (m.captured(3) != QLatin1String("*"))
        range.total = m.captured(3).toLongLong();
    // Positions are inclusive and count from 0, so the last one must lie below the total: "bytes
    // 100-199/200" passes and "bytes 100-200/200" does not.
    if (range.last < range.first || (range.total >= 0 && range.last >= range.total))
        return std::nullopt;
    return range;
}

bool rangeContinues(const ContentRange &range, qint64 held, qint64 knownTotal, qint64 contentLength)
{
    // The answer must start exactly at the first missing byte and run to the end of the file. An
    // unknown total is refused, since the end could not be checked.
    if (range.first != held || range.total < 0 || range.last != range.total - 1)
        return false;
    if (knownTotal >= 0 && range.total != knownTotal)
        return false;
    // With held 100 and "bytes 100-199/200", a given length must be 199 - 100 + 1 = 100; a
    // negative length means none was given.
    return contentLength < 0 || contentLength == range.last - range.first + 1;
}
