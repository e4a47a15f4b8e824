/*
 * Turns byte counts and file names into display text, and keeps the state that shows one
 * transfer's progress. The start methods set busy and zero the progress, the progress callbacks
 * overwrite progress and label together, and finished() clears busy while leaving the last label
 * and share in place.
 */
#include "transfer.h"

#include <QRegularExpression>
#include <QStringList>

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
    // For 1310720 bytes in MiB, whole is 1 and rest is 262144, so the second term is 3145728 /
    // 1048576 = 3 and the result is 13, shown as 1.3.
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

} // namespace

QString fmtBytes(qint64 n)
{
    if (n >= kGiB)
        return oneDecimal(n, kGiB, "GB");
    if (n >= kMiB)
        return oneDecimal(n, kMiB, "MB");
    // Whole kilobytes, with a half rounded up: 1536 leaves a rest of 512, which doubled reaches
    // 1024, so it shows 2 KB.
    if (n >= kKiB)
        return QStringLiteral("%1 KB").arg(n / kKiB + ((n % kKiB) * 2 >= kKiB ? 1 : 0));
    return QStringLiteral("%1 B").arg(n);
}

QString lastPathComponent(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\:]"));
    const QString last = name.split(separators).last();
    const QString bare = last.trimmed();
    // A name ending in a separator leaves an empty last part, so "a/b/" gives an empty result.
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
