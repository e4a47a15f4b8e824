/*
 * Small rules behind editing a profile: the key and address of a brand avatar, the trimmed display
 * name, and the check a picture must pass. readAvatarPicture runs its file work inside
 * runInBackground and yields either the bytes or a Failure with the text to show.
 */
#include "screens/profile_edit.h"

#include "background.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kTooLarge = QStringLiteral("Rasm juda katta: ko'pi bilan 10 MB bo'lishi kerak");
const QString kNotAPicture = QStringLiteral("Bu fayl rasm emas yoki uni o'qib bo'lmadi");

} // namespace

QString brandPreset(int mark, int tone)
{
    return QStringLiteral("brand:%1-%2").arg(mark).arg(tone);
}

QUrl brandPicture(const QUrl &siteUrl, int mark, int tone)
{
    QUrl url = siteUrl;
    QString path = url.path();
    // Dropped so that the join has no double slash: a site path of "/" and an empty one both give
    // "/avatar/1-2.png" for mark 1, tone 2.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/avatar/%1-%2.png").arg(mark).arg(tone));
    return url;
}

QString displayNameToSend(const QString &typed)
{
    return typed.trimmed();
}

QString pictureProblem(qint64 size, const QByteArray &bytes)
{
    if (size > kAvatarPictureMax)
        return kTooLarge;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoding the whole picture also catches a file that only starts like one.
    if (reader.read().isNull())
        return kNotAPicture;
    return {};
}

Task<QByteArray> readAvatarPicture(const QString &path)
{
    return runInBackground<QByteArray>([path]() -> WorkResult<QByteArray> {
        const qint64 size = QFileInfo(path).size();
        if (size > kAvatarPictureMax)
            return Failure::file(kTooLarge);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure::file(QString());
        // One byte past the limit is requested, so a file that grew after the size check is
        // refused as too large rather than silently cut short.
        const QByteArray bytes = file.read(kAvatarPictureMax + 1);
        const QString problem = pictureProblem(bytes.size(), bytes);
        if (!problem.isEmpty())
            return Failure::file(problem);
        return bytes;
    });
}
