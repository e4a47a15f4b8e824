#pragma once

// A picture the user picks to send (an avatar, a payment receipt, a product's photo):
// checked before any request, so that a file the server would refuse is never sent.

#include "core/task.h"
#include "widgets/file_choice.h"

#include <QByteArray>
#include <QString>

class QWidget;

// The largest picture the server takes.
inline constexpr qint64 kPictureFileMax = 10 * 1024 * 1024;
// The file dialog's filter for pictures.
QString pictureFileFilter();

// Why a picked file cannot be sent as a picture, or "" when it can: more than
// kPictureFileMax bytes, or bytes that Qt cannot read as a picture.
QString pictureProblem(qint64 size, const QByteArray &bytes);
// Reads a picked file on the thread pool and checks it with pictureProblem: its bytes,
// or a Failure::Kind::File carrying the reason. A file over the limit is refused
// without being read. A file that cannot be opened at all fails with an empty text:
// the page then says nothing.
Task<QByteArray> readPictureFile(const QString &path);

// The file dialog for one picture, then readPictureFile: the bytes to send. Fails with
// the reason of a refused picture, or with an empty text when the user picked nothing
// or the file could not be opened (nothing to say then).
Task<QByteArray> pickPictureFile(QWidget *context, const QString &caption, FilePurpose purpose);
