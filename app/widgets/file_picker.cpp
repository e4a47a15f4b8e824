/*
 * Gets one path for the caller, at once from the picker set by setFilePicker or later from a
 * dialog whose finished signal settles the Task. The picker is a shared static, looked up at each
 * call, so a change affects the next choice and not a dialog already open. File contents are read
 * separately, in the background.
 */
#include "file_picker.h"

#include "background.h"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

FilePicker &overridePicker()
{
    static FilePicker picker;
    return picker;
}

} // namespace

Task<QString> pickOpenFile(QWidget *context, const QString &caption, const QString &nameFilter)
{
    if (const FilePicker &picker = overridePicker())
        return Task<QString>::resolved(picker(nameFilter));
    TaskSource<QString> chosen;
    auto *dialog = new QFileDialog(context, caption,
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), nameFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        // finished comes for cancelling as well, and a file may still be highlighted then, so the
        // result code has to decide.
        const QStringList files = dialog->selectedFiles();
        chosen.resolve(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
    return chosen.task();
}

void setFilePicker(FilePicker picker)
{
    overridePicker() = std::move(picker);
}

Task<QByteArray> readWholeFile(const QString &path)
{
    return runInBackground<QByteArray>([path]() -> WorkResult<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure::file(QStringLiteral("%1: %2").arg(path, file.errorString()));
        QByteArray bytes = file.readAll();
        // Bytes read before an error are dropped, and the caller gets a failure in their place.
        if (file.error() != QFileDevice::NoError)
            return Failure::file(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return bytes;
    });
}
