/*
 * Turns a path or a file dialog's choice into the bytes of a picture that passed the checks, or
 * into a failure with the text to show. pickPictureFile chains the dialog to readPictureFile,
 * which does its file work in a background job and leaves the verdict to pictureProblem.
 */
#include "widgets/picture_file.h"

#include "core/background.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kTooLarge = QStringLiteral("Rasm juda katta: ko'pi bilan 10 MB bo'lishi kerak");
const QString kNotAPicture = QStringLiteral("Bu fayl rasm emas yoki uni o'qib bo'lmadi");

} // namespace

QString pictureFileFilter()
{
    return QStringLiteral("Rasmlar (*.jpg *.jpeg *.png *.webp *.bmp *.gif)");
}

QString pictureProblem(qint64 size, const QByteArray &bytes)
{
    // Size comes first, so an oversized file is never decoded.
    if (size > kPictureFileMax)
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

Task<QByteArray> readPictureFile(const QString &path)
{
    return runInBackground<QByteArray>([path]() -> WorkResult<QByteArray> {
        const qint64 size = QFileInfo(path).size();
        if (size > kPictureFileMax)
            return Failure::file(kTooLarge);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure::file(QString());
        // One byte over the limit is enough to notice a file that grew after the size check:
        // 10485761 bytes come back and pictureProblem refuses them.
        const QByteArray bytes = file.read(kPictureFileMax + 1);
        const QString problem = pictureProblem(bytes.size(), bytes);
        if (!problem.isEmpty())
            return Failure::file(problem);
        return bytes;
    });
}

Task<QByteArray> pickPictureFile(QWidget *context, const QString &caption, FilePurpose purpose)
{
    return pickOpenFile(context, caption, pictureFileFilter(), purpose).andThen<QByteArray>(context, [](const QString &path) {
        // An empty path means nothing was picked, which ends as a failure without text.
        if (path.isEmpty())
            return Task<QByteArray>::failed(Failure::file(QString()));
        return readPictureFile(path);
    });
}
